// How late quorlin-replay's player makes each event go out against its
// recorded offset: a plan of one-byte sends and DTR changes every 3 ms,
// played on the loopback plug and on a pseudo-terminal at 9600 and 115200
// baud, at the process's normal priority.
#include "bench_report.h"
#include "quorlin_calls.h"
#include "replay_progress.h"
#include "serial_peer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int64_t gapUs = 3000; // over one byte's time at 9600 baud

size_t stepCount() {
    return std::getenv("TAVRELL_BENCH_QUICK") ? 200 : 4000;
}

replay::ReplayPlan planOfSends(const std::string& settings) {
    replay::ReplayPlan plan;
    plan.recordedPort = 2;
    plan.settings = settings;
    for (size_t i = 0; i < stepCount(); ++i) {
        replay::Step step;
        step.offsetUs = int64_t(i + 1) * gapUs;
        step.kind = i % 2 == 0 ? replay::StepKind::send : replay::StepKind::dtr;
        if (step.kind == replay::StepKind::send) step.bytes = std::string(1, char('a' + i % 26));
        step.on = i % 4 == 1;
        plan.steps.push_back(step);
    }
    plan.endUs = plan.steps.back().offsetUs;
    return plan;
}

double percentileUs(std::vector<int64_t> ns, double fraction) {
    std::sort(ns.begin(), ns.end());
    return double(ns[std::min(ns.size() - 1, size_t(fraction * double(ns.size())))]) / 1000.0;
}

// args: 0 the loopback plug, 1 a pseudo-terminal; the baud rate.
void ReplayLateness(benchmark::State& state) {
    std::unique_ptr<PtyPair> pair;
    if (state.range(0) == 1) pair = std::make_unique<PtyPair>();
    const PortMapping com2(2, pair ? pair->near() : std::string("loopback"));
    const std::string settings = std::to_string(state.range(1)) + ",N,8,1";
    const replay::ReplayPlan plan = planOfSends(settings);
    const std::atomic<bool> stop{false};
    replay::PlayResult result;
    for (auto _ : state) {
        replay::ReplayProgress progress(stderr, plan.endUs * 1000, plan.steps.size(), false);
        result = replay::playPlan(plan, 2, settings, {}, stop, progress);
    }
    if (result.end != replay::PlayResult::End::done || result.lateNs.empty()) {
        state.SkipWithError(result.failure.c_str());
        return;
    }
    const double median = percentileUs(result.lateNs, 0.5);
    const double p99 = percentileUs(result.lateNs, 0.99);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["p999_us"] = percentileUs(result.lateNs, 0.999);
    // Sends (even steps) apart from line changes (odd steps): a send's call
    // costs more on some lines.
    std::vector<int64_t> sends, lines;
    for (size_t i = 0; i < result.lateNs.size(); ++i)
        (i % 2 == 0 ? sends : lines).push_back(result.lateNs[i]);
    state.counters["send_median_us"] = percentileUs(sends, 0.5);
    state.counters["line_median_us"] = percentileUs(lines, 0.5);
    state.counters["earliest_us"] =
        double(*std::min_element(result.lateNs.begin(), result.lateNs.end())) / 1000.0;
    state.SetLabel(pair ? "pseudo-terminal" : "loopback plug");
}

} // namespace

BENCHMARK(ReplayLateness)
    ->ArgsProduct({{0, 1}, {9600, 115200}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
