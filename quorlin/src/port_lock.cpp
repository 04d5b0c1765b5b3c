#include "port_lock.h"

#include <cstdint>
#include <new>
#include <thread>
#include <unistd.h>

namespace quorlin {

// The fences pair the waker's store with the holder's look after its release:
// either the thread's second try finds the lock free, or the holder finds the
// wish and wakes it.
void PortLock::unlock() {
    mutex_.unlock();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (wake_.load(std::memory_order_relaxed) < 0) return;
    waking_.fetch_add(1);
    const int wake = wake_.exchange(-1);
    const uint64_t one = 1;
    if (wake >= 0) (void)!write(wake, &one, sizeof one);
    waking_.fetch_sub(1);
}

bool PortLock::tryLockOrWake(int wake) {
    if (mutex_.try_lock()) return true;
    wake_.store(wake, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!mutex_.try_lock()) return false;
    forgetWake(wake);
    return true;
}

void PortLock::forgetWake(int wake) {
    wake_.compare_exchange_strong(wake, -1);
    // A release that took the wish may still be writing to the descriptor.
    while (waking_.load() > 0) std::this_thread::yield();
}

void PortLock::renewInChild() {
    // Its storage reused: destroying a mutex held by a thread that is gone is
    // undefined.
    new (&mutex_) std::mutex;
    wake_ = -1;
    waking_ = 0;
}

} // namespace quorlin
