/*
 * Splits a plan's sends into requests, pairs each request with its answer, then compares record
 * and replay request by request. requestsOf feeds compareAnswers, and lateAnswers turns the result
 * into French lines. Pairing goes by position: the nth request of the record is held against the
 * nth of the replay.
 */
#include "answer_delays.h"

#include "replay_listing.h"

#include <algorithm>
#include <cstdio>

namespace replay {

namespace {

std::string milliseconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", double(us) / 1e3);
    return text;
}

std::string delayWords(std::optional<int64_t> delayUs) {
    return delayUs ? milliseconds(*delayUs) : std::string("aucune réponse");
}

} // namespace

std::vector<Request> requestsOf(const ReplayPlan& plan) {
    std::vector<Request> requests;
    auto received = plan.received.begin();
    bool answered = true; // a send after an answer starts a request
    for (const Step& step : plan.steps) {
        // Only sends count, so a DTR, RTS, break or opening step between two sends neither ends a
        // request nor starts one.
        if (step.kind != StepKind::send) continue;
        // Answers that came before this send belong to the request before it.
        for (; received != plan.received.end() && received->offsetUs < step.offsetUs; ++received) {
            // Only the first byte received after a request sets its answer. Bytes received before
            // any send answer nothing, but they still let the next send start a request.
            if (!requests.empty() && !requests.back().answeredUs)
                requests.back().answeredUs = received->offsetUs;
            answered = true;
        }
        // Sends at 0 and 5, a byte at 10 and a send at 20 give {0, answered 10} and {20, none}:
        // the second send joins the first request.
        if (answered) requests.push_back({step.offsetUs, std::nullopt});
        answered = false;
    }
    // Bytes at or after the last send's offset were not consumed above; the first of them answers
    // the last request.
    if (received != plan.received.end() && !requests.empty() && !requests.back().answeredUs)
        requests.back().answeredUs = received->offsetUs;
    return requests;
}

AnswerComparison compareAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                                int64_t toleranceUs) {
    const std::vector<Request> want = requestsOf(recorded), got = requestsOf(replayed);
    AnswerComparison comparison;
    comparison.recordedRequests = want.size();
    comparison.replayedRequests = got.size();
    const auto delayOf = [](const Request& r) -> std::optional<int64_t> {
        if (!r.answeredUs) return std::nullopt;
        return *r.answeredUs - r.sentUs;
    };
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        const auto recordedDelay = delayOf(want[i]), replayedDelay = delayOf(got[i]);
        if (recordedDelay == replayedDelay) continue;
        // The difference is checked both ways. With a tolerance of 500 µs, delays of 1200 and 1500
        // agree, while a delay against none never does.
        if (recordedDelay && replayedDelay && *replayedDelay - *recordedDelay <= toleranceUs &&
            *recordedDelay - *replayedDelay <= toleranceUs)
            continue;
        comparison.mismatches.push_back({i + 1, got[i].sentUs, recordedDelay, replayedDelay});
    }
    return comparison;
}

std::string lateAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                        int64_t toleranceUs) {
    const AnswerComparison comparison = compareAnswers(recorded, replayed, toleranceUs);
    std::string words;
    for (const AnswerMismatch& m : comparison.mismatches) {
        char sent[48];
        std::snprintf(sent, sizeof sent, " (envoyée à %.6f s)", double(m.sentUs) / 1e6);
        words += "Réponse à la requête " + std::to_string(m.request) + sent + " : " +
                 delayWords(m.replayedDelayUs) + ", " + delayWords(m.recordedDelayUs) +
                 " dans l'enregistrement (tolérance " + milliseconds(toleranceUs) + ")\n";
    }
    if (comparison.recordedRequests != comparison.replayedRequests)
        words += countWords(comparison.replayedRequests, "requête rejouée", "requêtes rejouées") +
                 ", " + std::to_string(comparison.recordedRequests) + " dans l'enregistrement\n";
    return words;
}

} // namespace replay
