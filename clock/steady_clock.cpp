#include "steady_clock.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace steady {

namespace {
timespec toTimespec(int64_t ns) {
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}
} // namespace

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void waitUntilNs(int64_t deadlineNs, int64_t spinNs) {
    if (deadlineNs - nowNs() > spinNs) {
        // The default 50 us slack would make every sleep late; keep the
        // caller's own slack once the wait is over.
        const int oldSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
        const timespec wake = toTimespec(deadlineNs - spinNs);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        if (oldSlack > 0) prctl(PR_SET_TIMERSLACK, oldSlack, 0, 0, 0);
    }
    while (nowNs() < deadlineNs) {
    }
}

} // namespace steady
