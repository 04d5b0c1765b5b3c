// The bytes a replay received held against those of the record it played.
#pragma once

#include "replay/replay_options.h"
#include "replay/replay_plan.h"

#include <string>
#include <vector>

namespace replay {

// Empty when the streams are the same outside the ignored bytes; else the
// first difference in words: its offset in the stream, the bytes around it
// on both sides, and when each side received them.
std::string receivedDifference(const std::vector<ReceivedBytes>& expected,
                               const std::vector<ReceivedBytes>& received,
                               const std::vector<IgnoredBytes>& ignored);

} // namespace replay
