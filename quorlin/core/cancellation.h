// The caller's thread may be cancelled (pthread_cancel) only where a routine
// waits: nowhere else in the library, where a cancellation point (close, a
// write to the record) inside a destructor would end the process, or would
// leave a line half changed.
#pragma once

namespace quorlin {

// For a routine's life: the calling thread cannot be cancelled, except in the
// waits of a CancellableWait. Nested ones change nothing more.
class NoCancellation {
  public:
    NoCancellation();
    ~NoCancellation();
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;
};

// For one wait within a routine: the caller's own cancellation state, so
// that a thread cancelled while it waits unwinds from there. Does nothing
// outside the routines (on the library's own threads).
class CancellableWait {
  public:
    CancellableWait();
    ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;
};

} // namespace quorlin
