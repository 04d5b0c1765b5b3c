#include "opening_wait.h"

#include "steady_clock.h"

#include <algorithm>

namespace quorlin {

namespace {

OpeningWaitCallback callback = nullptr;
void* callbackContext = nullptr;
// Of the thread in OPENCOM: a thread of the library that waits meanwhile
// never runs the caller's callback.
thread_local bool opening = false;
thread_local bool callingBack = false;

int timeoutMs(int64_t deadlineNs) {
    const int64_t leftNs = deadlineNs - steady::nowNs();
    return leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
}

// Runs the callback once; it may not throw into the library.
void callBack() {
    callingBack = true;
    try {
        callback(callbackContext);
    } catch (...) {
    }
    callingBack = false;
}

} // namespace

void setOpeningWaitCallback(OpeningWaitCallback newCallback, void* context) {
    callback = newCallback;
    callbackContext = context;
}

OpeningWait::OpeningWait() {
    opening = true;
}
OpeningWait::~OpeningWait() {
    opening = false;
}

bool insideOpeningWaitCallback() {
    return callingBack;
}

int pollCallingBack(pollfd& descriptor, int64_t deadlineNs) {
    for (;;) {
        const int leftMs = timeoutMs(deadlineNs);
        if (!opening || !callback || callingBack) return poll(&descriptor, 1, leftMs);
        const int ready = poll(&descriptor, 1, std::min(leftMs, openingWaitSliceMs));
        if (ready != 0 || leftMs <= openingWaitSliceMs) return ready;
        callBack();
    }
}

} // namespace quorlin
