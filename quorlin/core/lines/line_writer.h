// Writes a whole text to a line, waiting while the line is full.
#pragma once

#include "byte_queue.h"
#include "lines/line.h"

#include <cstddef>
#include <cstdint>

namespace quorlin {

// A writer gives up once the line has taken nothing for this long.
constexpr int64_t writeStallNs = 5'000'000'000;

enum class WriteEnd { written, stalled, gone };

// Meanwhile moves what arrives into `received`, so that a peer that echoes
// is not held up by a full kernel buffer.
WriteEnd writeAll(Line& line, const char* data, size_t size, ByteQueue& received);

} // namespace quorlin
