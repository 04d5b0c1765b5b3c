// A thread that takes received bytes into the library's queue as they come,
// so that what the line reports is stamped when it arrived rather than when
// a routine was next called. It takes only what the queue has room for: the
// rest waits in the kernel, as without it. Taking nothing, it still sees the
// device go, so that the line lets go of it at once.
#pragma once

#include "byte_queue.h"
#include "lines/line.h"
#include "port_lock.h"

#include <atomic>
#include <thread>

namespace quorlin {

// The library's queue of received bytes, and the lock the routines hold while
// they use it and the line: a line reading by itself holds it too.
struct ReceivedBytes {
    ByteQueue& queue;
    PortLock& lock;
};

class PortReader {
  public:
    // Reads `fd` through `line.receive(queue)`, holding `lock`, the lock the
    // routines hold while they use the queue and the line.
    PortReader(int fd, Line& line, ByteQueue& queue, PortLock& lock);
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Takes bytes from now on (a reader that only watches starts taking);
    // false when no thread could be had.
    bool start();
    // Takes no bytes, only sees the device go, and lets the line know
    // (Line::releaseGone). Does nothing when already running.
    bool watch();
    // Returns once the thread has ended; it never waits for the lock, so it
    // may be called with the lock held.
    void stop();
    // For a child of fork, where the thread does not exist: closes the
    // thread's descriptor and forgets the thread without waiting for it.
    void abandon();

  private:
    bool begin(bool taking);
    void run();

    int fd_;
    Line& line_;
    ByteQueue& queue_;
    PortLock& lock_;
    // An eventfd: written once stopping, and when the lock it waits for is
    // released.
    int wake_ = -1;
    std::atomic<bool> stopping_{false}, taking_{false};
    std::thread thread_;
};

} // namespace quorlin
