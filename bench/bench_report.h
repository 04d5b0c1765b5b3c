// Each figure is one benchmark whose counters say what it measured:
// "value" and "reference" in the same unit, and "goal", the ratio to reach
// ("higher": at least the goal; "lower": under it). The label is the unit.
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

enum class Better { Higher, Lower };

inline void reportFigure(benchmark::State& state, double value, double reference, double goal,
                         Better better, const std::string& unit) {
    state.counters["value"] = value;
    state.counters["reference"] = reference;
    state.counters["goal"] = goal;
    state.counters["higher_is_better"] = better == Better::Higher ? 1 : 0;
    state.SetLabel(unit);
}

// Nanoseconds on the steady clock.
inline int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds of CPU time of the calling thread.
inline int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
