// How long the far side took to answer each request, in a record and in its
// replay. A request is the bytes sent in a row with nothing received between;
// its answer's delay runs from its first byte sent to the first byte
// received after it, before the next request.
#pragma once

#include "replay/replay_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace replay {

struct Request {
    int64_t sentUs = 0;                // offset of its first byte sent
    std::optional<int64_t> answeredUs; // offset of its answer's first byte
};

std::vector<Request> requestsOf(const ReplayPlan& plan);

// The answers whose delay differs from the record's by more than
// `toleranceUs`, in words, one a line; empty when none does.
std::string lateAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                        int64_t toleranceUs);

} // namespace replay
