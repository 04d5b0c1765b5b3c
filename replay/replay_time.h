// A record's offsets as a replay's nanoseconds, at any speed the options
// take (--speed 1e-9 included).
#pragma once

#include <cstdint>

namespace replay {

// Far beyond any replay, and twice it still fits in 64 bits: about 146 years.
constexpr int64_t farthestNs = int64_t(1) << 62;

// `offsetUs` of the record played at `speed`, held within farthestNs either
// way.
int64_t scaledNs(int64_t offsetUs, double speed);

} // namespace replay
