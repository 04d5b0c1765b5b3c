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

// True on the thread that runs the callback, while it runs: an OPENCOM from
// there would replace the very port being opened, so it is refused.
bool insideOpeningWaitCallback();

// The length of one OPENCOM on this thread: only its waits call `callback`
// (nullptr for none), never those of the routines that run on an open port
// nor those of other threads.
class OpeningWait {
  public:
    OpeningWait(OpeningWaitCallback callback, void* context);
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
