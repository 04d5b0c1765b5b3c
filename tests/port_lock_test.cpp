// The routines' lock against a release that is slow to wake the library's
// reader: whoever waits for that release sleeps, so that a real-time caller
// leaves the releasing thread its processor.
#include "port_lock.h"
#include "process_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

double threadCpuS() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A wake descriptor whose write blocks: a pipe filled to the brim holds the
// release inside its write for as long as the test wants.
struct FullPipe {
    int ends[2] = {-1, -1};
    FullPipe() {
        if (pipe(ends) != 0) return;
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const char block[4096] = {};
        while (write(ends[1], block, sizeof block) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
    }
    ~FullPipe() {
        close(ends[0]);
        close(ends[1]);
    }
    void drain() const {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        char block[4096];
        while (read(ends[0], block, sizeof block) > 0) {
        }
    }
};

TEST(PortLock, ForgettingAWakeWhileAReleaseWritesToItSleeps) {
    quorlin::PortLock lock;
    const FullPipe wake;
    ASSERT_GE(wake.ends[1], 0);
    lock.lock();
    std::thread reader([&] { EXPECT_FALSE(lock.tryLockOrWake(wake.ends[1])); });
    reader.join();
    // The release blocks in its write to the wake descriptor.
    std::thread releasing([&] { lock.unlock(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread draining([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wake.drain();
    });
    const double cpuBefore = threadCpuS();
    const StepTime forgetting = timeOf([&] { lock.forgetWake(wake.ends[1]); });
    const double cpuS = threadCpuS() - cpuBefore;
    draining.join();
    releasing.join();
    EXPECT_GE(forgetting.wallS, 0.2) << "returned while the release still wrote";
    EXPECT_LT(cpuS, 0.05) << "spun for " << cpuS << " s of " << forgetting.wallS << " s waited";
}

} // namespace
