// The monotonic clock both libraries read, and the precise wait they share.
#pragma once

#include <cstdint>

namespace steady {

// Nanoseconds on CLOCK_MONOTONIC.
int64_t nowNs();

// Returns at deadlineNs or just after, never before: sleeps for most of the
// wait, then spins the last stretch, which a sleep would overshoot.
void waitUntilNs(int64_t deadlineNs);

} // namespace steady
