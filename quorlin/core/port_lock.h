// The lock the routines hold while they use the port, the record and the
// settings, and that a thread of the library reading the port by itself takes
// between their calls.
#pragma once

#include <atomic>
#include <mutex>

namespace quorlin {

class PortLock {
  public:
    void lock();
    bool try_lock();
    // Releases it, and wakes the thread that asked to be told.
    void unlock();

    // For a thread of the library, which must never wait for the lock since
    // whoever holds it may be stopping that thread: takes it when free, else
    // has `wake` (an eventfd) written when it is next released and returns
    // false. One such thread at a time.
    bool tryLockOrWake(int wake);
    // Drops a wish to be woken through `wake`, before that descriptor closes;
    // returns once no release is writing to it, having slept, never spun,
    // meanwhile.
    void forgetWake(int wake);

    // In a child of fork: the thread that held it, if any, is not there.
    void renewInChild();

  private:
    std::mutex mutex_;
    std::atomic<bool> held_{false};
    std::atomic<int> wake_{-1};
    std::mutex waking_; // held by a release while it writes to a wake descriptor
};

} // namespace quorlin
