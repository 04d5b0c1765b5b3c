// How long the far side took to answer each request, in a record and in its
// replay. A request is the bytes sent in a row with nothing received between;
// its answer's delay runs from its first byte sent to the first byte
// received after it, before the next request.
#pragma once

#include "replay_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace replay {

struct Request {
    int64_t sentUs = 0;                // offset of its first byte sent
    std::optional<int64_t> answeredUs; // offset of its answer's first byte
};

std::vector<Request> requestsOf(const ReplayPlan& plan);

// A request whose answer's delay differs from the record's beyond the
// tolerance (or came on one side only).
struct AnswerMismatch {
    size_t request = 0; // from 1
    int64_t sentUs = 0; // in the replay
    std::optional<int64_t> recordedDelayUs, replayedDelayUs;
};

struct AnswerComparison {
    std::vector<AnswerMismatch> mismatches;
    size_t recordedRequests = 0, replayedRequests = 0;
    bool same() const { return mismatches.empty() && recordedRequests == replayedRequests; }
};

AnswerComparison compareAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                                int64_t toleranceUs);

// The answers whose delay differs from the record's by more than
// `toleranceUs`, in words, one a line; empty when none does.
std::string lateAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                        int64_t toleranceUs);

} // namespace replay
