#include "device_line.h"

#include "device_settings.h"
#include "open_refusal.h"
#include "steady_clock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Errors that say the device has gone (adapter pulled, far end closed).
bool isGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

// /dev/ptmx (and /dev/pts/ptmx): opening it makes a new pseudo-terminal.
bool isPseudoTerminalMultiplexer(dev_t device) {
    return major(device) == 5 && minor(device) == 2;
}

class DeviceLine final : public Line {
  public:
    explicit DeviceLine(int fd) : fd_(fd) {}
    ~DeviceLine() override {
        // The kernel keeps a tty's exclusive flag as long as the tty lives (a
        // pseudo-terminal's, as long as its master): left set, it would lock
        // every later open by a user other than root out.
        if (exclusive_) ioctl(fd_, TIOCNXCL);
        close(fd_);
    }

    // Takes the device for this program alone; false when another holds it,
    // with `refusal` saying how, if it can tell.
    bool takeExclusively(OpenRefusal& refusal) {
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            refusal = OpenRefusal::locked;
            return false;
        }
        int heldByAnother = 0;
        if (ioctl(fd_, TIOCGEXCL, &heldByAnother) != 0) return false;
        if (heldByAnother) {
            // Only root gets this far: the kernel turns others away at open.
            refusal = OpenRefusal::exclusive;
            return false;
        }
        exclusive_ = ioctl(fd_, TIOCEXCL) == 0;
        return exclusive_;
    }

    // The driver's counts are kept since it was loaded: those at the opening
    // are the zero. A driver without them (a pseudo-terminal) counts nothing.
    void takeErrorBaseline() {
        hasErrorCounts_ = ioctl(fd_, TIOCGICOUNT, &atOpening_) == 0;
        latest_ = atOpening_;
    }

    bool receive(ByteQueue& into) override {
        char chunk[4096];
        while (into.room() > 0) {
            const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, into.room()));
            if (n > 0) {
                into.append(chunk, size_t(n));
                if (LineEvents* events = this->events()) events->received(chunk, size_t(n));
                continue;
            }
            if (n == 0) return false; // hang-up: with VMIN 1 there is no empty read
            if (errno == EINTR) continue;
            return !isGone(errno);
        }
        return true;
    }

    long writeSome(const char* data, size_t size) override {
        const ssize_t n = write(fd_, data, size);
        if (n >= 0) return long(n);
        return isGone(errno) ? -1 : 0;
    }

    bool waitWritable(int64_t deadlineNs) override { return waitFor(POLLOUT, deadlineNs); }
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
        if (!hasModemLines_) return true;
        if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
        noteMissingModemLines();
        return !isGone(errno);
    }

    int modemBits() override {
        int bits = 0;
        if (!hasModemLines_) return 0;
        if (ioctl(fd_, TIOCMGET, &bits) == 0) return bits;
        noteMissingModemLines();
        return isGone(errno) ? -1 : 0;
    }

    LineErrorCounts errors() override {
        if (!hasErrorCounts_) return {};
        // A failed reading keeps the last: the device going away is found
        // by the calls that move data.
        serial_icounter_struct reading{};
        if (ioctl(fd_, TIOCGICOUNT, &reading) == 0) latest_ = reading;
        const auto since = [](int now, int then) { return uint32_t(now) - uint32_t(then); };
        LineErrorCounts counts;
        counts.kernelDropped = since(latest_.overrun, atOpening_.overrun) +
                               since(latest_.buf_overrun, atOpening_.buf_overrun);
        counts.framing = since(latest_.frame, atOpening_.frame);
        counts.parity = since(latest_.parity, atOpening_.parity);
        counts.breaks = since(latest_.brk, atOpening_.brk);
        return counts;
    }

  private:
    // A pseudo-terminal answers ENOTTY: it is not asked again while open.
    void noteMissingModemLines() {
        if (errno == ENOTTY) hasModemLines_ = false;
    }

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
    bool exclusive_ = false;
    bool hasModemLines_ = true;
    bool hasErrorCounts_ = false;
    serial_icounter_struct atOpening_{}, latest_{};
};

} // namespace

std::unique_ptr<Line> openDeviceLine(const std::string& path, const LineSettings& settings) {
    // Only a terminal is opened: opening anything else may have effects of
    // its own (a new pseudo-terminal, a FIFO's writer unblocked).
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode) ||
        isPseudoTerminalMultiplexer(named.st_rdev))
        return nullptr;
    // Non-blocking: an open must not wait for carrier, nor any later call.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    noteOpenRefusal(path, fd < 0 && errno == EBUSY ? OpenRefusal::exclusive : OpenRefusal::none);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<DeviceLine>(fd);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_rdev != named.st_rdev || !isatty(fd)) return nullptr;
    // The lock keeps out every program that asks for it; TIOCEXCL keeps other
    // users out but not root.
    OpenRefusal refusal = OpenRefusal::none;
    if (!line->takeExclusively(refusal)) {
        noteOpenRefusal(path, refusal);
        return nullptr;
    }
    if (!applyDeviceSettings(fd, settings)) return nullptr;
    line->takeErrorBaseline();
    return line;
}

} // namespace quorlin
