#include "lines/port_reader.h"

#include "library_thread.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorlin {

namespace {
// While the queue has no room, or a device hung up with bytes left, the
// reader looks again this often.
constexpr int retryMs = 10;
} // namespace

PortReader::PortReader(int fd, Line& line, ByteQueue& queue, PortLock& lock)
    : fd_(fd), line_(line), queue_(queue), lock_(lock) {}

PortReader::~PortReader() {
    stop();
}

bool PortReader::start() {
    return begin(true);
}

bool PortReader::watch() {
    return begin(false);
}

bool PortReader::begin(bool taking) {
    if (thread_.joinable()) {
        if (taking && !taking_.exchange(true)) {
            const uint64_t one = 1;
            (void)!write(wake_, &one, sizeof one);
        }
        return true;
    }
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    stopping_ = false;
    taking_ = taking;
    try {
        thread_ = startLibraryThread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void PortReader::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) {
        lock_.forgetWake(wake_);
        close(wake_);
    }
    wake_ = -1;
}

void PortReader::abandon() {
    forgetLibraryThread(thread_);
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
}

void PortReader::run() {
    bool deviceOpen = true, gone = false, full = false, contended = false, hungUp = false;
    while (!stopping_) {
        // While the routines hold the lock, the device may stay readable for
        // as long: only the lock's release, or the stop, wakes the thread.
        const bool taking = taking_;
        const bool watchDevice = deviceOpen && !contended && !hungUp;
        // Not taking, or with no room: woken by a hang-up alone, which poll
        // reports unasked, so that a device that goes is let go of even while
        // the program reads nothing.
        pollfd waits[2] = {{wake_, POLLIN, 0},
                           {watchDevice ? fd_ : -1, short(taking && !full ? POLLIN : 0), 0}};
        if (poll(waits, 2, (full || hungUp) && !contended ? retryMs : -1) < 0 || stopping_)
            continue;
        if (waits[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
        if (hungUp || (watchDevice && !(waits[1].revents & POLLIN) && waits[1].revents)) {
            // Hung up: gone once nothing is left to read (a tty the kernel
            // hung up answers no question); what is left is taken as room
            // comes, looked at again meanwhile.
            int left = 0;
            if (ioctl(fd_, FIONREAD, &left) != 0 || left == 0)
                gone = true;
            else
                hungUp = true;
        }
        if (!gone && !taking) continue;
        contended = !lock_.tryLockOrWake(wake_);
        if (contended) continue;
        const std::unique_lock<PortLock> hold(lock_, std::adopt_lock);
        try {
            if (!gone && !line_.receive(queue_)) gone = true;
            deviceOpen = deviceOpen && line_.receiving();
            if (gone) {
                // The routines find the line gone; the device is let go of
                // now rather than at their next call.
                line_.releaseGone();
                return;
            }
        } catch (...) {
            // A record that failed has said so itself; the bytes are queued.
        }
        full = queue_.room() < 2;
    }
}

} // namespace quorlin
