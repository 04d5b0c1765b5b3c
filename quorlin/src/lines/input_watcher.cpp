#include "lines/input_watcher.h"

#include <cerrno>
#include <csignal>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>

namespace quorlin {

namespace {

constexpr int watchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

void endWait(int) {}

// Installs the handler where the signal has none; true when it is ours.
bool takeWakeSignal() {
    static std::mutex installing;
    const std::lock_guard<std::mutex> hold(installing);
    const int signal = InputWatcher::wakeSignal();
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)) return false;
    if (current.sa_handler == endWait) return true;
    if (current.sa_handler != SIG_DFL) return false;
    struct sigaction ours {};
    ours.sa_handler = endWait;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = 0; // no SA_RESTART: the wait must end
    return sigaction(signal, &ours, nullptr) == 0;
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

int InputWatcher::wakeSignal() {
    return SIGRTMAX - 3;
}

bool InputWatcher::start() {
    if (thread_.joinable()) return true;
    if (!takeWakeSignal()) return false;
    stopping_ = false;
    ended_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void InputWatcher::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // A signal that comes just before the thread enters the wait is lost:
    // it is sent again until the thread is out.
    while (!ended_) {
        pthread_kill(thread_.native_handle(), wakeSignal());
        poll(nullptr, 0, 1);
    }
    thread_.join();
}

void InputWatcher::run() {
    // Only the wake signal reaches this thread.
    sigset_t others;
    sigfillset(&others);
    sigdelset(&others, wakeSignal());
    pthread_sigmask(SIG_SETMASK, &others, nullptr);
    int bits = 0;
    serial_icounter_struct counts{};
    bool watching = ioctl(fd_, TIOCMGET, &bits) == 0 && ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    while (watching && !stopping_) {
        if (ioctl(fd_, TIOCMIWAIT, watchedLines) != 0) {
            // Anything but the wake signal: no waiting on this driver, or gone.
            watching = errno == EINTR;
            continue;
        }
        int bitsNow = 0;
        serial_icounter_struct countsNow{};
        if (ioctl(fd_, TIOCMGET, &bitsNow) != 0 || ioctl(fd_, TIOCGICOUNT, &countsNow) != 0) break;
        const uint32_t missed = missedChanges(bits, bitsNow, counts, countsNow);
        LineEvents* events = events_;
        try {
            if (events && (((bits ^ bitsNow) & watchedLines) || missed > 0))
                events->inputsChanged(bitsNow, missed);
        } catch (...) {
            // A record that failed has said so itself; the watching goes on.
        }
        bits = bitsNow;
        counts = countsNow;
    }
    ended_ = true;
}

} // namespace quorlin
