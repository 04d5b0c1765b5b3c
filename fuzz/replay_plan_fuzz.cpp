// The replay's plan, listing and comparison on what the record reader gives:
// a record either plans or is refused with the plan's own error, and nothing
// after that overflows or reads outside what it was given. The first byte
// sets the speed (a power of two, 2^-128 to 2^127), the second where the rest
// splits into the record and its replay (255: all the record).
#include "comparison_json.h"
#include "record/record_reader.h"
#include "replay_compare.h"
#include "replay_listing.h"
#include "replay_plan.h"
#include "replay_time.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

std::optional<replay::ReplayPlan> planOf(std::string_view bytes) {
    try {
        return replay::planOf(quorlin::readRecordBytes(bytes));
    } catch (const quorlin::RecordReadError&) {
    } catch (const replay::PlanError&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const double speed = std::ldexp(1.0, int(data[0]) - 128);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t split = rest.size() * (size_t(data[1]) + 1) / 256;
    const auto recorded = planOf(rest.substr(0, split));
    if (!recorded) return 0;
    const replay::ReplayPlan replayed = planOf(rest.substr(split)).value_or(replay::ReplayPlan{});
    replay::listingOf(*recorded, 255, speed);
    for (const replay::Step& step : recorded->steps) {
        const int64_t ns = replay::scaledNs(step.offsetUs, speed);
        if (ns > replay::farthestNs || ns < -replay::farthestNs) __builtin_trap();
    }
    const int64_t toleranceUs = int64_t(data[0]) * 1000;
    const std::vector<replay::IgnoredBytes> ignored{{data[1], 2}};
    const auto bytes = replay::firstByteDifference(recorded->received, replayed.received, ignored);
    replay::receivedDifference(recorded->received, replayed.received, ignored);
    const auto answers = replay::compareAnswers(*recorded, replayed, toleranceUs);
    replay::lateAnswers(*recorded, replayed, toleranceUs);
    const auto lines = replay::firstLineDifference(*recorded, replayed);
    replay::lineDifferenceWords(lines);
    replay::comparisonJson(bytes, answers, toleranceUs, lines);
    return 0;
}
