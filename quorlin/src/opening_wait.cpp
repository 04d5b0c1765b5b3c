#include "opening_wait.h"

#include "steady_clock.h"

#include <algorithm>

namespace quorlin {

namespace {

OpeningWaitCallback callback = nullptr;
void* callbackContext = nullptr;
bool opening = false;

int timeoutMs(int64_t deadlineNs) {
    const int64_t leftNs = deadlineNs - steady::nowNs();
    return leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
}

// Runs the callback once; it may not throw into the library, and a nested
// OPENCOM from inside it does not call it again.
void callBack() {
    opening = false;
    try {
        callback(callbackContext);
    } catch (...) {
    }
    opening = true;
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

int pollCallingBack(pollfd& descriptor, int64_t deadlineNs) {
    for (;;) {
        const int leftMs = timeoutMs(deadlineNs);
        if (!opening || !callback) return poll(&descriptor, 1, leftMs);
        const int ready = poll(&descriptor, 1, std::min(leftMs, openingWaitSliceMs));
        if (ready != 0 || leftMs <= openingWaitSliceMs) return ready;
        callBack();
    }
}

} // namespace quorlin
