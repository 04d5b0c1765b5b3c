// A plan in words, one line a step, for --dry-run.
#pragma once

#include "replay_plan.h"

#include <string>

namespace replay {

// Bytes as hexadecimal, then as text with '.' for what does not print;
// beyond `most` bytes, cut with "…".
std::string bytesInWords(std::string_view bytes, size_t most = 32);

// "1 octet", "2 octets": the count with the words that agree with it.
std::string countWords(size_t count, const std::string& singular, const std::string& plural);

// Numbered from 1, as the replay's messages name the events. Offsets are
// those of the replay: the record's divided by `speed`.
std::string listingOf(const ReplayPlan& plan, int port, double speed);

} // namespace replay
