/*
 * Keeps an origin on the steady clock, set when the library loads and again by TIMEINITUS;
 * readings are microseconds since it, and waits add to the current time.
 */
#include "dapsen.h"

#include "steady_clock.h"

namespace {
int64_t originNs = steady::nowNs();
}

extern "C" {

void TIMEINITUS(void) {
    originNs = steady::nowNs();
}

int32_t TIMEREADUS(void) {
    const auto elapsedUs = uint64_t(steady::nowNs() - originNs) / 1000;
    // Truncating to 32 bits gives the wrap that the header describes.
    return int32_t(uint32_t(elapsedUs));
}

void DELAYUS(int32_t microseconds) {
    if (microseconds <= 0) return;
    steady::waitUntilNs(steady::nowNs() + int64_t(microseconds) * 1000);
}
}
