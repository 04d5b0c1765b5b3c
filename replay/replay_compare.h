// The bytes a replay received held against those of the record it played.
#pragma once

#include "replay_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace replay {

// Bytes of the received stream that may differ: [offset, offset + length).
struct IgnoredBytes {
    size_t offset = 0;
    size_t length = 0;
};

// The first received byte that differs outside the ignored bytes.
struct ByteDifference {
    size_t offset = 0; // in the received stream
    struct Side {
        size_t from = 0;             // the first byte shown
        std::string bytes;           // those around the difference; empty past the end
        std::optional<int64_t> atUs; // when the differing byte came
        size_t total = 0;            // bytes received in all
    } expected, received;
};

std::optional<ByteDifference> firstByteDifference(const std::vector<ReceivedBytes>& expected,
                                                  const std::vector<ReceivedBytes>& received,
                                                  const std::vector<IgnoredBytes>& ignored);

// Empty when the streams are the same outside the ignored bytes; else the
// first difference in words: its offset in the stream, the bytes around it
// on both sides, and when each side received them.
std::string receivedDifference(const std::vector<ReceivedBytes>& expected,
                               const std::vector<ReceivedBytes>& received,
                               const std::vector<IgnoredBytes>& ignored);

} // namespace replay
