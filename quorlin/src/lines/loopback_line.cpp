#include "lines/loopback_line.h"

#include "cancellation.h"
#include "steady_clock.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

namespace quorlin {

namespace {

// The size of a kernel tty's transmit buffer: a writer waits beyond it.
constexpr size_t transmitCapacity = 4096;
// What the receive side holds for the library, as a kernel tty's buffers do;
// beyond it arriving bytes are lost, as on a line without flow control.
constexpr size_t receiveCapacity = 65536;
// A writer waiting for room wakes once per this much line time, not per byte.
constexpr int64_t wakeBatchNs = 4'000'000;

struct ByteOnLine {
    int64_t arrivesNs;
    char byte;
    bool lost; // cut by the end of a break
};

class LoopbackLine final : public Line {
  public:
    explicit LoopbackLine(const LineSettings& settings)
        // Rounded up so that the plug is never faster than the line.
        : frameNs_(int64_t(std::ceil(frameHalfBits(settings) * 1e9 / (2.0 * settings.baud)))),
          wakeBatch_(size_t(std::clamp<int64_t>(wakeBatchNs / frameNs_, 1, transmitCapacity / 2))) {
    }

    bool receive(ByteQueue& into) override {
        advance();
        moving_.clear();
        arrived_.take(into.room(), moving_);
        into.append(moving_.data(), moving_.size());
        if (LineEvents* events = this->events(); events && !moving_.empty())
            events->received(moving_.data(), moving_.size());
        return true;
    }

    long writeSome(const char* data, size_t size) override {
        advance();
        const size_t count = std::min(size, transmitCapacity - onLine_.size());
        // Each character follows the one before, or starts now on an idle line.
        lineFreeNs_ = std::max(lineFreeNs_, steady::nowNs());
        for (size_t i = 0; i < count; ++i) {
            lineFreeNs_ += frameNs_;
            onLine_.push_back({lineFreeNs_, data[i], false});
        }
        return long(count);
    }

    bool waitWritable(int64_t deadlineNs) override {
        advance();
        if (onLine_.size() < transmitCapacity) return true;
        // The line stays busy meanwhile: what is left queued lasts far longer.
        sleepUntil(std::min(deadlineNs, onLine_[wakeBatch_ - 1].arrivesNs));
        return true;
    }

    bool waitReadable(int64_t deadlineNs) override {
        advance();
        if (!arrived_.empty()) return true;
        const auto next = std::find_if(onLine_.begin(), onLine_.end(),
                                       [](const ByteOnLine& b) { return !b.lost; });
        sleepUntil(next == onLine_.end() ? deadlineNs : std::min(deadlineNs, next->arrivesNs));
        return true;
    }

    long pendingOutput() override {
        advance();
        return long(onLine_.size());
    }

    bool discard() override {
        advance();
        onLine_.clear();
        arrived_.clear();
        lineFreeNs_ = std::min(lineFreeNs_, steady::nowNs());
        return true;
    }

    bool setBreak(bool on) override {
        advance();
        // The character being shifted out when a break ends is cut short.
        if (breakOn_ && !on && !onLine_.empty() &&
            onLine_.front().arrivesNs - frameNs_ < steady::nowNs())
            onLine_.front().lost = true;
        breakOn_ = on;
        return true;
    }

    bool setOutput(int bit, bool on) override {
        advance();
        (bit == ModemBits::dtr ? dtr_ : rts_) = on;
        return true;
    }

    LineErrorCounts errors() override {
        advance();
        LineErrorCounts counts;
        counts.libraryDropped = dropped_;
        return counts;
    }

    int modemBits() override {
        return (rts_ ? ModemBits::rts | ModemBits::cts : 0) |
               (dtr_ ? ModemBits::dtr | ModemBits::dsr | ModemBits::dcd | ModemBits::ri : 0);
    }

  private:
    // Moves the bytes whose time on the line is over to the receive side.
    // Every change of state calls it first, so that the state in force
    // (break or not) is the one the bytes crossed under.
    void advance() {
        const int64_t now = steady::nowNs();
        while (!onLine_.empty() && onLine_.front().arrivesNs <= now) {
            if (onLine_.front().lost || breakOn_ || arrived_.append(&onLine_.front().byte, 1) == 0)
                ++dropped_;
            onLine_.pop_front();
        }
    }

    static void sleepUntil(int64_t deadlineNs) {
        const int64_t leftNs = deadlineNs - steady::nowNs();
        if (leftNs <= 0) return;
        const CancellableWait wait;
        std::this_thread::sleep_for(std::chrono::nanoseconds(leftNs));
    }

    const int64_t frameNs_;
    const size_t wakeBatch_;
    int64_t lineFreeNs_ = 0;
    std::deque<ByteOnLine> onLine_;
    ByteQueue arrived_{receiveCapacity};
    std::string moving_;
    uint32_t dropped_ = 0; // cut by a break, sent during one, or beyond receiveCapacity
    bool breakOn_ = false;
    bool dtr_ = false;
    bool rts_ = false;
};

} // namespace

std::unique_ptr<Line> openLoopbackLine(const LineSettings& settings) {
    return std::make_unique<LoopbackLine>(settings);
}

} // namespace quorlin
