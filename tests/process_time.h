// Wall-clock and process CPU time over one step, for bounds such as "the call
// slept while it waited".
#pragma once

#include <chrono>
#include <ctime>

struct StepTime {
    double wallS = 0, cpuS = 0;
};

inline double processCpuS() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Step> StepTime timeOf(Step step) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuS();
    step();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
            processCpuS() - cpuStart};
}
