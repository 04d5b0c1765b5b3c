// The input lines, breaks and framing and parity errors a record received,
// in order, held against those of its replay. A port that reports no modem
// lines (a pseudo-terminal, a server without them) shows none on either
// side, one that reports no errors none of them.
#pragma once

#include "replay_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace replay {

struct LineDifference {
    size_t index = 0; // of the change that differs, from 1
    struct Side {
        std::string what; // "CTS DSR", "aucune", "break"; empty past the end
        std::optional<int64_t> atUs;
    } expected, received;
};

std::optional<LineDifference> firstLineDifference(const ReplayPlan& recorded,
                                                  const ReplayPlan& replayed);

// Empty when the same, else the difference in words.
std::string lineDifferenceWords(const std::optional<LineDifference>& difference);

} // namespace replay
