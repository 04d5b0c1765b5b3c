/*
 * Finds the first place where a record's and a replay's received line changes differ, and puts it
 * in words. Only the labels are compared, never the times.
 */
#include "received_lines.h"

#include <algorithm>
#include <cstdio>

namespace replay {

namespace {

LineDifference::Side sideAt(const std::vector<ReceivedLines>& changes, size_t index) {
    // Past the end of one side, the result is an empty label and no time, which is shown as
    // "rien".
    if (index >= changes.size()) return {};
    return {changes[index].what, changes[index].offsetUs};
}

std::string sideWords(const LineDifference::Side& side) {
    if (!side.atUs) return "rien";
    char when[32];
    std::snprintf(when, sizeof when, " (à %.6f s)", double(*side.atUs) / 1e6);
    return "« " + side.what + " »" + when;
}

} // namespace

std::optional<LineDifference> firstLineDifference(const ReplayPlan& recorded,
                                                  const ReplayPlan& replayed) {
    const auto& want = recorded.receivedLines;
    const auto& got = replayed.receivedLines;
    // Runs to the longer list, so one extra change on either side is a difference at its position,
    // numbered from 1.
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i < want.size() && i < got.size() && want[i].what == got[i].what) continue;
        return LineDifference{i + 1, sideAt(want, i), sideAt(got, i)};
    }
    return std::nullopt;
}

std::string lineDifferenceWords(const std::optional<LineDifference>& difference) {
    if (!difference) return {};
    return "Lignes et breaks reçus différents à partir du changement " +
           std::to_string(difference->index) + " : attendu " + sideWords(difference->expected) +
           ", reçu " + sideWords(difference->received) + "\n";
}

} // namespace replay
