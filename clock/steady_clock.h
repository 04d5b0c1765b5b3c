// The monotonic clock both libraries read, and the precise wait they share.
#pragma once

#include <cstdint>

namespace steady {

// Nanoseconds on CLOCK_MONOTONIC.
int64_t nowNs();

// Longer than a sleep's wake-up lateness here with a 1 ns timer slack.
constexpr int64_t spinStretchNs = 150'000;

// Returns at deadlineNs or just after, never before: sleeps for most of the
// wait, then spins the last `spinNs`, which a sleep would overshoot. A
// shorter spin costs less of the core and is late by what the wake-up takes
// beyond it.
void waitUntilNs(int64_t deadlineNs, int64_t spinNs = spinStretchNs);

} // namespace steady
