#include "signal_held.h"

#include <pthread.h>

namespace quorlin {

namespace {
bool isPending(int signal) {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}
} // namespace

SignalHeld::SignalHeld(int signal) : signal_(signal) {
    sigemptyset(&held_);
    sigaddset(&held_, signal);
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    pendingBefore_ = isPending(signal_);
}

SignalHeld::~SignalHeld() {
    // One that was pending before is the program's, and stays.
    if (!pendingBefore_ && isPending(signal_)) {
        const timespec now{};
        sigtimedwait(&held_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace quorlin
