// How long the measuring runs last: each run's own default, a short one
// with TAVRELL_BENCH_QUICK=1 (to check the harness), or the seconds given in
// TAVRELL_BENCH_<NAME>_S.
#pragma once

#include <cstdlib>
#include <string>

inline double benchSeconds(const std::string& name, double full, double quick) {
    if (const char* given = std::getenv(("TAVRELL_BENCH_" + name + "_S").c_str()))
        return std::atof(given);
    const char* quickRun = std::getenv("TAVRELL_BENCH_QUICK");
    return quickRun && std::string(quickRun) == "1" ? quick : full;
}
