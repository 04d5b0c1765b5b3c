#include "cancellation.h"

#include <pthread.h>

namespace quorlin {

namespace {
// How many NoCancellation this thread is in, and the state the outermost
// found.
thread_local int depth = 0;
thread_local int callersState = PTHREAD_CANCEL_DISABLE;
} // namespace

NoCancellation::NoCancellation() {
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    if (depth++ == 0) callersState = previous;
}

NoCancellation::~NoCancellation() {
    if (--depth == 0) pthread_setcancelstate(callersState, nullptr);
}

CancellableWait::CancellableWait() {
    if (depth > 0) pthread_setcancelstate(callersState, nullptr);
}

CancellableWait::~CancellableWait() {
    if (depth > 0) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
}

} // namespace quorlin
