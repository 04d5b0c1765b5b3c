// The library's own threads take nothing of a raised caller's priority: where
// REALTIME left the caller at a better nice value (its fallback without a
// real-time policy), they run at the one from before.
#include "library_thread.h"
#include "thread_priority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

struct Seen {
    bool raised = false;
    int niceBefore = 0, policy = -1, nice = 0;
};

TEST(LibraryThread, RunsTimeSharingAtTheNiceValueFromBeforeARaise) {
    Seen seen;
    // On a thread of its own: the raise and nice value are the thread's.
    std::thread caller([&seen] {
        seen.niceBefore = niceOfThisThread();
        quorlin::raiseThreadPriority();
        // As REALTIME leaves it when no real-time policy can be had; a
        // privileged test stands in for a system that allows only that.
        seen.raised = setpriority(PRIO_PROCESS, id_t(gettid()), -20) == 0;
        quorlin::startLibraryThread([&seen] {
            seen.policy = sched_getscheduler(0);
            seen.nice = niceOfThisThread();
        }).join();
        quorlin::restoreThreadPriority();
    });
    caller.join();
    if (!seen.raised) GTEST_SKIP() << "no right to lower the nice value";
    EXPECT_EQ(seen.policy, SCHED_OTHER);
    EXPECT_EQ(seen.nice, seen.niceBefore);
}

} // namespace
