// The calls a receiving window makes every millisecond, none of which waits.
#pragma once

#include "quorlin.h"

#include <benchmark/benchmark.h>

// The `i`th of them, taken in turn.
inline void receivingCall(int i) {
    switch (i % 4) {
    case 0:
        benchmark::DoNotOptimize(READBYTE());
        break;
    case 1:
        benchmark::DoNotOptimize(INBUFFER());
        break;
    case 2:
        benchmark::DoNotOptimize(CTS());
        break;
    default:
        benchmark::DoNotOptimize(OUTBUFFER());
    }
}
