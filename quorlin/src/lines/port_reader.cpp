#include "lines/port_reader.h"

#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quorlin {

namespace {
// While the routines hold the lock (a READSTRING waiting for its time-out),
// or the queue has no room, the reader looks again this often.
constexpr int contendedRetryMs = 1;
constexpr int fullRetryMs = 10;
} // namespace

PortReader::PortReader(int fd, Line& line, ByteQueue& queue, std::mutex& lock)
    : fd_(fd), line_(line), queue_(queue), lock_(lock) {}

PortReader::~PortReader() {
    stop();
}

bool PortReader::start() {
    if (thread_.joinable()) return true;
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    stopping_ = false;
    try {
        thread_ = std::thread([this] { run(); });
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
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
}

void PortReader::run() {
    // The program's signals go to its own threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    bool deviceOpen = true, full = false, contended = false;
    while (!stopping_) {
        const bool watchDevice = deviceOpen && !full;
        pollfd waits[2] = {{wake_, POLLIN, 0}, {watchDevice ? fd_ : -1, POLLIN, 0}};
        const int timeoutMs = contended ? contendedRetryMs : full ? fullRetryMs : -1;
        if (poll(waits, 2, timeoutMs) < 0 || stopping_) continue;
        if (watchDevice && !(waits[1].revents & POLLIN) && waits[1].revents) {
            // Hung up with nothing left: the routines find the device gone.
            deviceOpen = false;
            continue;
        }
        // Never blocks on the lock: whoever holds it may be stopping this
        // thread.
        std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
        contended = !hold.owns_lock();
        if (contended) continue;
        try {
            deviceOpen = line_.receive(queue_) && deviceOpen && line_.receiving();
        } catch (...) {
            // A record that failed has said so itself; the bytes are queued.
        }
        full = queue_.room() < 2;
    }
}

} // namespace quorlin
