#include "library_thread.h"

#include "thread_priority.h"

#include <csignal>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorlin {

std::thread startLibraryThread(std::function<void()> body) {
    // Blocked before the thread exists: a signal could otherwise land in it
    // between its start and its first instruction.
    sigset_t all, callers;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &callers);
    struct Restore {
        sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{callers};
    const int nice = normalThreadNice();
    return std::thread([body = std::move(body), nice] {
        // A real-time policy, or the nice value a raise fell back to, is
        // inherited from the caller; lowering either needs no privilege.
        const sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
        const id_t self = id_t(gettid());
        if (getpriority(PRIO_PROCESS, self) < nice) setpriority(PRIO_PROCESS, self, nice);
        body();
    });
}

void forgetLibraryThread(std::thread& thread) {
    // Its storage reused without its destructor, which would end the process.
    new (&thread) std::thread;
}

} // namespace quorlin
