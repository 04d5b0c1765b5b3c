#include "port_lock.h"

#include <cstdint>
#include <new>
#include <thread>
#include <unistd.h>

namespace quorlin {

// `held_` and `wake_` change in one order that every thread sees: either a
// thread that wished to be woken finds the lock free, or the release that it
// missed finds its wish.

void PortLock::lock() {
    mutex_.lock();
    held_ = true;
}

bool PortLock::try_lock() {
    if (!mutex_.try_lock()) return false;
    held_ = true;
    return true;
}

void PortLock::unlock() {
    held_ = false;
    mutex_.unlock();
    if (wake_ < 0) return;
    const std::lock_guard<std::mutex> writing(waking_);
    const int wake = wake_.exchange(-1);
    const uint64_t one = 1;
    if (wake >= 0) (void)!write(wake, &one, sizeof one);
}

bool PortLock::tryLockOrWake(int wake) {
    if (try_lock()) return true;
    wake_ = wake;
    // Free but not yet taken: a holder between its two steps, for a moment.
    // Only the library's threads come here, and they run time-sharing, so
    // that whoever they yield to gets the processor.
    while (!held_) {
        if (try_lock()) {
            forgetWake(wake);
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

void PortLock::forgetWake(int wake) {
    // A release that took the wish may still be writing to the descriptor:
    // waited for asleep, since a real-time caller that spun could keep that
    // time-sharing thread off its processor for as long as the kernel lets it.
    const std::lock_guard<std::mutex> writing(waking_);
    wake_.compare_exchange_strong(wake, -1);
}

void PortLock::renewInChild() {
    // Its storage reused: destroying a mutex held by a thread that is gone is
    // undefined.
    new (&mutex_) std::mutex;
    new (&waking_) std::mutex;
    held_ = false;
    wake_ = -1;
}

} // namespace quorlin
