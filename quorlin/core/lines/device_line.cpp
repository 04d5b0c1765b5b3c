#include "lines/device_line.h"

#include "cancellation.h"
#include "lines/device_settings.h"
#include "lines/error_marks.h"
#include "lines/input_watcher.h"
#include "lines/port_reader.h"
#include "steady_clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

// Errors that say the device has gone (adapter pulled, far end closed, or
// the descriptor already let go of).
bool isGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

// /dev/ptmx (and /dev/pts/ptmx): opening it makes a new pseudo-terminal.
bool isPseudoTerminalMultiplexer(dev_t device) {
    return major(device) == 5 && minor(device) == 2;
}

class DeviceLine final : public Line {
  public:
    DeviceLine(int fd, const ReceivedBytes& received)
        : fd_(fd), reader_(fd, *this, received.queue, received.lock), watcher_(fd, events_) {}
    ~DeviceLine() override {
        watcher_.stop();
        reader_.stop();
        // The kernel keeps a tty's exclusive flag as long as the tty lives (a
        // pseudo-terminal's, as long as its master): left set, it would lock
        // every later open by a user other than root out.
        if (exclusive_) ioctl(fd_, TIOCNXCL);
        if (fd_ >= 0) close(fd_);
    }

    // Lets go of the device as soon as it goes, even while no routine is
    // called and nothing reports.
    void watchForItsGoing() { reader_.watch(); }

    void releaseGone() override {
        watcher_.stop();
        close(fd_);
        fd_ = -1;
        exclusive_ = false;
        if (LineEvents* events = events_) events->deviceGone();
    }
    bool released() const override { return fd_ < 0; }

    void abandon() override {
        watcher_.abandon();
        reader_.abandon();
        close(fd_);
        fd_ = -1;
        exclusive_ = false;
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
    void takeErrorBaseline(bool parityOn) {
        hasErrorCounts_ = ioctl(fd_, TIOCGICOUNT, &atOpening_) == 0;
        latest_ = named_ = atOpening_;
        parityOn_ = parityOn;
    }

    bool receive(ByteQueue& into) override {
        for (;;) {
            // What a mark may yet give counts too: never more than the room.
            size_t size = std::min(raw_.size(), into.room());
            if (marks_.mostOut(size) > into.room()) --size;
            if (size == 0) return true;
            const ssize_t n = read(fd_, raw_.data(), size);
            if (n == 0) return false; // hang-up: with VMIN 1 there is no empty read
            if (n < 0) {
                if (errno == EINTR) continue;
                return !isGone(errno);
            }
            size_t markCount = 0;
            const size_t stripped =
                marks_.strip(raw_.data(), size_t(n), plain_.data(), found_.data(), markCount);
            const size_t count = nameMarks(stripped, markCount);
            into.append(plain_.data(), count);
            if (LineEvents* events = events_) tell(*events, count, markCount);
        }
    }

    void report(LineEvents* events) override {
        if (!events) {
            events_ = nullptr;
            watcher_.stop();
            reader_.stop();
            // A device let go of (gone, or the parent's in a child of fork)
            // has nothing left to watch.
            if (fd_ >= 0) reader_.watch();
            return;
        }
        events_ = events;
        // Let go of already: its descriptor's number may be another file's.
        if (fd_ < 0) return;
        reader_.start();
        // A pseudo-terminal has neither counts nor a wait for its lines.
        if (hasErrorCounts_ && hasModemLines_) watcher_.start();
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

    bool discard() override {
        marks_.reset();
        return flushDevice(fd_) || !isGone(errno);
    }

    bool setBreak(bool on) override {
        return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0 || !isGone(errno);
    }

    bool setOutput(int bit, bool on) override {
        if (!hasModemLines_) return true;
        if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
        noteMissingModemLines();
        return !isGone(errno);
    }

    bool hasModemLines() const override { return hasModemLines_; }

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
    // Names what each mark of the `count` bytes just stripped was. A break's
    // 0 was never sent: it is taken out, so that the routines return the
    // bytes sent alone; a byte received in error stays. Returns the count
    // left.
    size_t nameMarks(size_t count, size_t markCount) {
        size_t removed = 0;
        for (size_t i = 0; i < markCount; ++i) {
            ErrorMarks::Mark& mark = found_[i];
            mark.at -= removed;
            kinds_[i] = errorOf(mark.byte);
            if (kinds_[i] != ReceiveError::breakReceived) continue;
            std::memmove(plain_.data() + mark.at, plain_.data() + mark.at + 1,
                         count - removed - mark.at - 1);
            ++removed;
        }
        return count - removed;
    }

    // Reports the bytes just taken, each error before the byte it marks (or
    // where a break came).
    void tell(LineEvents& events, size_t count, size_t markCount) {
        size_t from = 0;
        for (size_t i = 0; i < markCount; ++i) {
            const ErrorMarks::Mark& mark = found_[i];
            if (mark.at > from) events.received(plain_.data() + from, mark.at - from);
            events.receiveError(kinds_[i]);
            from = mark.at;
        }
        if (count > from) events.received(plain_.data() + from, count - from);
        // Read here too, since a reader of the line's own takes bytes between
        // the routines' calls.
        events.errorsCounted(errors());
    }

    // The mark does not say which error it was: the driver's counts do, each
    // error naming one mark. Without them, a 0 is taken for a break, and
    // anything else for a framing error unless parity is checked.
    ReceiveError errorOf(unsigned char byte) {
        serial_icounter_struct now{};
        if (hasErrorCounts_ && ioctl(fd_, TIOCGICOUNT, &now) == 0) {
            if (byte == 0 && now.brk != named_.brk) {
                ++named_.brk;
                return ReceiveError::breakReceived;
            }
            if (now.parity != named_.parity) {
                ++named_.parity;
                return ReceiveError::parity;
            }
            if (now.frame != named_.frame) {
                ++named_.frame;
                return ReceiveError::framing;
            }
        }
        if (byte == 0) return ReceiveError::breakReceived;
        return parityOn_ ? ReceiveError::parity : ReceiveError::framing;
    }

    // A pseudo-terminal answers ENOTTY: it is not asked again while open.
    void noteMissingModemLines() {
        if (errno == ENOTTY) hasModemLines_ = false;
    }

    bool waitFor(short events, int64_t deadlineNs) {
        if (fd_ < 0) return false;
        const int64_t leftNs = deadlineNs - steady::nowNs();
        const int timeoutMs = leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
        pollfd p{fd_, events, 0};
        const CancellableWait wait;
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0) return errno == EINTR;
        // Data that came before a hang-up is still read by the caller.
        return !(p.revents & (POLLERR | POLLHUP | POLLNVAL)) || (p.revents & POLLIN);
    }

    int fd_;
    bool exclusive_ = false;
    bool hasModemLines_ = true;
    bool hasErrorCounts_ = false;
    bool parityOn_ = false;
    serial_icounter_struct atOpening_{}, latest_{};
    // The driver's error counts whose marks were named.
    serial_icounter_struct named_{};
    ErrorMarks marks_;
    // Used under the routines' lock only, by whichever thread holds it.
    std::array<char, 4096> raw_;
    std::array<char, 4097> plain_;
    std::array<ErrorMarks::Mark, 4096 / 2 + 1> found_;
    std::array<ReceiveError, 4096 / 2 + 1> kinds_;
    PortReader reader_;
    InputWatcher watcher_;
};

} // namespace

std::unique_ptr<Line> openDeviceLine(const std::string& path, const LineSettings& settings,
                                     const ReceivedBytes& received, LastOpen* lastOpen) {
    const auto note = [&](OpenRefusal refusal) {
        if (lastOpen) *lastOpen = {path, refusal};
    };
    // Only a terminal is opened: opening anything else may have effects of
    // its own (a new pseudo-terminal, a FIFO's writer unblocked).
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode) ||
        isPseudoTerminalMultiplexer(named.st_rdev))
        return nullptr;
    // Non-blocking: an open must not wait for carrier, nor any later call.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    note(fd < 0 && errno == EBUSY ? OpenRefusal::exclusive : OpenRefusal::none);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<DeviceLine>(fd, received);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_rdev != named.st_rdev || !isatty(fd)) return nullptr;
    // The lock keeps out every program that asks for it; TIOCEXCL keeps other
    // users out but not root.
    OpenRefusal refusal = OpenRefusal::none;
    if (!line->takeExclusively(refusal)) {
        note(refusal);
        return nullptr;
    }
    if (!applyDeviceSettings(fd, settings)) return nullptr;
    // What waits from before the open (a pseudo-terminal's far end writing
    // to a port no one had open) was never received here: a UART takes
    // nothing while closed.
    flushReceived(fd);
    line->takeErrorBaseline(settings.parity != Parity::None);
    // Without one, the device is let go of only when a routine finds it gone.
    line->watchForItsGoing();
    if (lastOpen) lastOpen->opened = opened.st_rdev;
    return line;
}

} // namespace quorlin
