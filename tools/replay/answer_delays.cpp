/*
 * Splits a plan's sends into requests and pairs each with its first answer. It then holds a
 * replay's requests against the record's by position, reporting each delay that strays past the
 * tolerance and any difference in their count.
 */
#include "replay/answer_delays.h"

#include <algorithm>
#include <cstdio>

namespace replay {

namespace {

// 12345 µs gives "12.3 ms".
std::string milliseconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", double(us) / 1e3);
    return text;
}

std::string delayWords(const Request& r) {
    return r.answeredUs ? milliseconds(*r.answeredUs - r.sentUs) : std::string("aucune réponse");
}

} // namespace

std::vector<Request> requestsOf(const ReplayPlan& plan) {
    std::vector<Request> requests;
    auto received = plan.received.begin();
    bool answered = true; // a send after an answer starts a request
    // Example: sends at 0 and 5, a receipt at 10, a send at 20 and a receipt at 30 give the
    // requests {0, 10} and {20, 30}; the send at 5 joins the first. A receipt at the same offset
    // as a send counts after it.
    for (const Step& step : plan.steps) {
        if (step.kind != StepKind::send) continue;
        // Answers that came before this send belong to the request before it.
        for (; received != plan.received.end() && received->offsetUs < step.offsetUs; ++received) {
            // Only the first receipt after a request sets its answer; a receipt before any send
            // only marks the next send as a new request.
            if (!requests.empty() && !requests.back().answeredUs)
                requests.back().answeredUs = received->offsetUs;
            answered = true;
        }
        if (answered) requests.push_back({step.offsetUs, std::nullopt});
        answered = false;
    }
    // Of the receipts after the last send, the first answers the last request.
    if (received != plan.received.end() && !requests.empty() && !requests.back().answeredUs)
        requests.back().answeredUs = received->offsetUs;
    return requests;
}

std::string lateAnswers(const ReplayPlan& recorded, const ReplayPlan& replayed,
                        int64_t toleranceUs) {
    const std::vector<Request> want = requestsOf(recorded), got = requestsOf(replayed);
    std::string words;
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        const Request &w = want[i], &g = got[i];
        // When one side answered and the other did not, the answer is always reported. For
        // example, 20 ms recorded and 90 ms replayed with a 50 ms tolerance give a 70 ms gap,
        // which is reported.
        if (!w.answeredUs && !g.answeredUs) continue;
        if (w.answeredUs && g.answeredUs) {
            const int64_t gap = (*g.answeredUs - g.sentUs) - (*w.answeredUs - w.sentUs);
            if (gap <= toleranceUs && gap >= -toleranceUs) continue;
        }
        char sent[48];
        std::snprintf(sent, sizeof sent, " (envoyée à %.6f s)", double(g.sentUs) / 1e6);
        words += "Réponse à la requête " + std::to_string(i + 1) + sent + " : " + delayWords(g) +
                 ", " + delayWords(w) + " dans l'enregistrement (tolérance " +
                 milliseconds(toleranceUs) + ")\n";
    }
    if (want.size() != got.size())
        words += std::to_string(got.size()) + " requêtes rejouées, " + std::to_string(want.size()) +
                 " dans l'enregistrement\n";
    return words;
}

} // namespace replay
