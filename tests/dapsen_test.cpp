/*
 * Checks the microsecond timer and delay: the first reading after TIMEINITUS is under one second,
 * readings rise, DELAYUS waits at least its count, and zero or negative counts return.
 */
#include "dapsen.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

TEST(Dapsen, ReadingsRiseFromTimeinitus) {
    TIMEINITUS();
    const int32_t first = TIMEREADUS();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1'000'000);
    DELAYUS(2000);
    const int32_t second = TIMEREADUS();
    // Differences are right in wrapping 32-bit arithmetic.
    EXPECT_GE(int32_t(uint32_t(second) - uint32_t(first)), 2000);
}

TEST(Dapsen, DelayNeverReturnsEarly) {
    for (int32_t us : {1, 10, 100, 1000, 20000}) {
        // The steady clock cannot be set back, so a short wait can't look long enough.
        const auto start = std::chrono::steady_clock::now();
        DELAYUS(us);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::microseconds(us)) << us;
    }
}

TEST(Dapsen, NothingOrLessReturnsAtOnce) {
    DELAYUS(0);
    DELAYUS(-1);
    DELAYUS(INT32_MIN);
}

} // namespace
