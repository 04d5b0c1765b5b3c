#include "lines/input_watcher.h"

#include "library_thread.h"

#include <cerrno>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorlin {

namespace {

constexpr int watchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;
// How long after a change the lines are looked at again.
constexpr useconds_t lookAgainUs = 1000;

// The driver's wait, the thread's only point of cancellation: cancelled
// there, the thread ends at once, holding nothing. The ioctl is not a
// cancellation point of the C library, hence asynchronous cancellation, and
// only around that call.
int waitForLineChange(int fd) {
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &previous);
    const int result = ioctl(fd, TIOCMIWAIT, watchedLines);
    const int error = errno;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previous);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    errno = error;
    return result;
}

// Changes the driver counted beyond those seen as a line's new state. Drivers
// count ring as they like (the 8250 only its trailing edges), so a change seen
// there may have no count.
uint32_t missedChanges(int bitsBefore, int bitsNow, const serial_icounter_struct& before,
                       const serial_icounter_struct& now) {
    struct Counted {
        int bit;
        int serial_icounter_struct::*count;
    };
    static constexpr Counted lines[] = {{TIOCM_CTS, &serial_icounter_struct::cts},
                                        {TIOCM_DSR, &serial_icounter_struct::dsr},
                                        {TIOCM_CD, &serial_icounter_struct::dcd},
                                        {TIOCM_RNG, &serial_icounter_struct::rng}};
    uint32_t missed = 0;
    for (const Counted& line : lines) {
        const uint32_t counted = uint32_t(now.*line.count) - uint32_t(before.*line.count);
        const uint32_t seen = ((bitsBefore ^ bitsNow) & line.bit) ? 1 : 0;
        if (counted > seen) missed += counted - seen;
    }
    return missed;
}

} // namespace

bool InputWatcher::start() {
    if (thread_.joinable()) return true;
    ended_ = false;
    try {
        thread_ = startLibraryThread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void InputWatcher::stop() {
    if (!thread_.joinable()) return;
    // A request that comes before the thread is in its wait is kept until it
    // gets there; one that comes after the thread ended does nothing.
    pthread_cancel(thread_.native_handle());
    thread_.join();
    ended_ = true;
}

void InputWatcher::abandon() {
    forgetLibraryThread(thread_);
    ended_ = true;
}

// Reports the lines as they are now if they changed since `bits` and
// `counts`, which it updates; false when the device cannot be asked.
bool InputWatcher::look(int& bits, serial_icounter_struct& counts, bool& changed) {
    int bitsNow = 0;
    serial_icounter_struct countsNow{};
    if (ioctl(fd_, TIOCMGET, &bitsNow) != 0 || ioctl(fd_, TIOCGICOUNT, &countsNow) != 0)
        return false;
    const uint32_t missed = missedChanges(bits, bitsNow, counts, countsNow);
    changed = ((bits ^ bitsNow) & watchedLines) || missed > 0;
    LineEvents* events = events_;
    try {
        if (events && changed) events->inputsChanged(bitsNow, missed);
    } catch (...) {
        // A record that failed has said so itself; the watching goes on.
    }
    bits = bitsNow;
    counts = countsNow;
    return true;
}

void InputWatcher::run() {
    // Nothing but the wait may end the thread midway: a report to the record
    // is never cut short.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    int bits = 0;
    serial_icounter_struct counts{};
    bool watching = ioctl(fd_, TIOCMGET, &bits) == 0 && ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    while (watching) {
        if (waitForLineChange(fd_) != 0) {
            // No waiting on this driver, or the device gone.
            watching = errno == EINTR;
            continue;
        }
        // The driver's wait compares with the counts it takes on entry: a
        // change after this thread's last look and before that entry wakes
        // nothing. Looked for again shortly after each wake, until a look
        // finds nothing new, so that one that follows another within that
        // time is late by that time at most.
        for (bool changed = true; watching && changed;) {
            watching = look(bits, counts, changed);
            if (watching && changed) usleep(lookAgainUs);
        }
    }
    ended_ = true;
}

} // namespace quorlin
