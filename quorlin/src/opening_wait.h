// The caller's own work while OPENCOM waits on a network server: a window on
// the same thread keeps repainting meanwhile, since the call itself may last
// seconds.
#pragma once

#include <cstdint>
#include <poll.h>

namespace quorlin {

using OpeningWaitCallback = void (*)(void* context);

// How often the callback runs during a wait, at least.
constexpr int openingWaitSliceMs = 30;

// The routine that network waits call while an OpeningWait lives; nullptr
// for none. Called under the port's lock.
void setOpeningWaitCallback(OpeningWaitCallback callback, void* context);

// True on the thread that runs the callback, while it runs: an OPENCOM from
// there would replace the very port being opened, so it is refused.
bool insideOpeningWaitCallback();

// The length of one OPENCOM on this thread, made under the port's lock: only
// its waits call back, never those of the routines that run on an open port
// nor those of other threads.
class OpeningWait {
  public:
    OpeningWait();
    ~OpeningWait();
    OpeningWait(const OpeningWait&) = delete;
    OpeningWait& operator=(const OpeningWait&) = delete;
};

// poll() on one descriptor until it is ready, it fails or the deadline
// passes, as poll() answers; the routines' threads may be cancelled there.
// Within an OpeningWait with a callback set, the wait is cut into slices with
// the callback run between them; never from inside the callback itself.
int pollCallingBack(pollfd& descriptor, int64_t deadlineNs);

} // namespace quorlin
