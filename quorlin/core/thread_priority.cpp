/*
 * Raises the calling thread to SCHED_FIFO at the highest priority it may have, else to the lowest
 * nice value it may reach. The thread's earlier policy, parameters and nice value are kept in a
 * thread-local, so that restoring can put them back; only the first raise since the last restore
 * records them.
 */
#include "thread_priority.h"

#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorlin {

namespace {

struct Priority {
    int policy;
    sched_param param;
    int nice;
};

// Per thread: REALTIME and NORMALTIME act on the calling thread.
thread_local std::optional<Priority> saved;

id_t thisThread() {
    return id_t(gettid());
}

bool setRealTime() {
    int top = sched_get_priority_max(SCHED_FIFO);
    if (sched_param p{top}; sched_setscheduler(0, SCHED_FIFO, &p) == 0) return true;
    // Without the capability, RLIMIT_RTPRIO says how high an unprivileged
    // thread may go.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
    // With RLIMIT_RTPRIO at 10 and a maximum of 99, the second attempt asks for priority 10.
    sched_param p{int(limit.rlim_cur < rlim_t(top) ? limit.rlim_cur : top)};
    return sched_setscheduler(0, SCHED_FIFO, &p) == 0;
}

void setBestNice() {
    rlimit limit{};
    int best = -20;
    // RLIMIT_NICE allows down to 20 - rlim_cur.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < 40)
        best = 20 - int(limit.rlim_cur);
    // Needs `saved` already set by the raise; tries from the best allowed upward, stopping before
    // the saved value. For example, RLIMIT_NICE 30 gives best -10, then tries -10, -9, and so on.
    for (int nice = best; nice < saved->nice; ++nice)
        if (setpriority(PRIO_PROCESS, thisThread(), nice) == 0) return;
}

} // namespace

void raiseThreadPriority() {
    if (!saved) {
        Priority now{};
        now.policy = sched_getscheduler(0);
        sched_getparam(0, &now.param);
        now.nice = getpriority(PRIO_PROCESS, thisThread());
        if (now.policy < 0) return;
        saved = now;
    }
    if (!setRealTime()) setBestNice();
}

void restoreThreadPriority() {
    if (!saved) return;
    sched_setscheduler(0, saved->policy, &saved->param);
    setpriority(PRIO_PROCESS, thisThread(), saved->nice);
    saved.reset();
}

int normalThreadNice() {
    return saved ? saved->nice : getpriority(PRIO_PROCESS, thisThread());
}

} // namespace quorlin
