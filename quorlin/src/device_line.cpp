#include "device_line.h"

#include "device_settings.h"
#include "steady_clock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Errors that say the device has gone (adapter pulled, far end closed).
bool isGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

class DeviceLine final : public Line {
  public:
    explicit DeviceLine(int fd) : fd_(fd) {}
    ~DeviceLine() override { close(fd_); }

    bool receive(ByteQueue& into) override {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                into.append(chunk, size_t(n));
                continue;
            }
            if (n == 0) return false; // hang-up: with VMIN 1 there is no empty read
            if (errno == EINTR) continue;
            return !isGone(errno);
        }
    }

    long writeSome(const char* data, size_t size) override {
        const ssize_t n = write(fd_, data, size);
        if (n >= 0) return long(n);
        return isGone(errno) ? -1 : 0;
    }

    bool waitWritable(int64_t deadlineNs) override { return waitFor(POLLOUT | POLLIN, deadlineNs); }
    bool waitReadable(int64_t deadlineNs) override { return waitFor(POLLIN, deadlineNs); }

    long pendingOutput() override {
        int count = 0;
        if (ioctl(fd_, TIOCOUTQ, &count) == 0) return count;
        return isGone(errno) ? -1 : 0;
    }

    bool discard() override { return flushDevice(fd_) || !isGone(errno); }

    bool setBreak(bool on) override {
        return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0 || !isGone(errno);
    }

    bool setOutput(int bit, bool on) override {
        return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0 || !isGone(errno);
    }

    int modemBits() override {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) == 0) return bits;
        return isGone(errno) ? -1 : 0; // a pseudo-terminal has no modem lines
    }

  private:
    bool waitFor(short events, int64_t deadlineNs) {
        const int64_t leftNs = deadlineNs - steady::nowNs();
        const int timeoutMs = leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
        pollfd p{fd_, events, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0) return errno == EINTR;
        // Data that came before a hang-up is still read by the caller.
        return !(p.revents & (POLLERR | POLLHUP | POLLNVAL)) || (p.revents & POLLIN);
    }

    int fd_;
};

} // namespace

std::unique_ptr<Line> openDeviceLine(const std::string& path, const LineSettings& settings) {
    // Non-blocking: an open must not wait for carrier, nor any later call.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // TIOCEXCL keeps other users out but not root; the lock keeps out every
    // program that asks for it.
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !applyDeviceSettings(fd, settings)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<DeviceLine>(fd);
}

} // namespace quorlin
