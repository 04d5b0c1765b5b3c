#include "opening_wait.h"

#include "cancellation.h"
#include "steady_clock.h"

#include <algorithm>
#include <cxxabi.h>

namespace quorlin {

namespace {

// The callback in force when this thread's OPENCOM began; none outside one.
thread_local OpeningWaitCallback openingCallback = nullptr;
thread_local void* openingContext = nullptr;
thread_local bool callingBack = false;

int timeoutMs(int64_t deadlineNs) {
    const int64_t leftNs = deadlineNs - steady::nowNs();
    return leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
}

int cancellablePoll(pollfd& descriptor, int milliseconds) {
    const CancellableWait wait;
    return poll(&descriptor, 1, milliseconds);
}

// Runs the callback once; it may not throw into the library, and nothing it
// calls runs it again.
void callBack() {
    const OpeningWaitCallback running = openingCallback;
    openingCallback = nullptr;
    callingBack = true;
    struct Done {
        ~Done() { callingBack = false; }
    } done;
    try {
        running(openingContext);
    } catch (abi::__forced_unwind&) {
        // The thread ends (pthread_exit): the C library's unwinding goes on.
        throw;
    } catch (...) {
    }
    openingCallback = running;
}

} // namespace

bool insideOpeningWaitCallback() {
    return callingBack;
}

OpeningWait::OpeningWait(OpeningWaitCallback callback, void* context) {
    openingCallback = callback;
    openingContext = context;
}
OpeningWait::~OpeningWait() {
    openingCallback = nullptr;
}

int pollCallingBack(pollfd& descriptor, int64_t deadlineNs) {
    for (;;) {
        const int leftMs = timeoutMs(deadlineNs);
        if (!openingCallback) return cancellablePoll(descriptor, leftMs);
        const int ready = cancellablePoll(descriptor, std::min(leftMs, openingWaitSliceMs));
        if (ready != 0 || leftMs <= openingWaitSliceMs) return ready;
        callBack();
    }
}

} // namespace quorlin
