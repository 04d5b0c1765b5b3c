// The machine's own ceiling for a 1 ms tick: a process that does nothing but
// wait on a periodic kernel timer for SECONDS, then prints the wake-ups a
// second it got and its own CPU in % of a core. Run beside the window, it
// tells the window's lost ticks from the ones the machine loses for
// everyone, and what a thousand wake-ups a second cost here at least.
#include "steady_clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int fd = timerfd_create(CLOCK_MONOTONIC, 0);
    const itimerspec period{{0, 1000000}, {0, 1000000}};
    timerfd_settime(fd, 0, &period, nullptr);
    const int64_t startNs = steady::nowNs();
    int64_t wakes = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        uint64_t expiries = 0;
        if (read(fd, &expiries, sizeof expiries) == sizeof expiries) ++wakes;
        elapsed = double(steady::nowNs() - startNs) / 1e9;
    }
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const double cpuSeconds = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
    std::printf("%.1f %.3f\n", double(wakes) / elapsed, 100 * cpuSeconds / elapsed);
    return 0;
}
