#include "lines/loopback_line.h"

#include "cancellation.h"
#include "library_thread.h"
#include "steady_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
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
// While a record runs, the bytes arrived within this span of the first of a
// batch are reported together, stamped when the last of them arrived: no
// byte is stamped more than this after its arrival.
constexpr int64_t recordBatchNs = 500'000;
// The recorder looks this long after the next byte's arrival, reporting every
// batch arrived by then with its own stamp: a fast line wakes it a few hundred
// times a second, not once per batch. Every call on the plug reports what has
// arrived first, so the record keeps the order of events all the same.
constexpr int64_t recordLagNs = 4'000'000;
constexpr int64_t never = std::numeric_limits<int64_t>::max();

struct ByteOnLine {
    int64_t arrivesNs;
    char byte;
    bool lost; // cut by the end of a break
};

// Every call holds the plug's own lock, which its recorder takes too: the
// recorder never needs the routines' lock, so stopping it under that lock
// cannot wait on it.
class LoopbackLine final : public Line {
  public:
    explicit LoopbackLine(const LineSettings& settings)
        // Rounded up so that the plug is never faster than the line.
        : frameNs_(int64_t(std::ceil(frameHalfBits(settings) * 1e9 / (2.0 * settings.baud)))),
          wakeBatch_(size_t(std::clamp<int64_t>(wakeBatchNs / frameNs_, 1, transmitCapacity / 2))) {
    }
    ~LoopbackLine() override { stopRecorder(); }

    // In a child of fork the recorder is not there, and it may have held the
    // plug's lock when the parent forked.
    void abandon() override {
        forgetLibraryThread(recorder_);
        new (&mutex_) std::mutex;
        new (&arrivals_) std::condition_variable;
    }

    bool receive(ByteQueue& into) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        moving_.clear();
        arrived_.take(into.room(), moving_);
        into.append(moving_.data(), moving_.size());
        return true;
    }

    // Bytes are reported when they arrive, by a thread of the plug while a
    // record runs, so that they are stamped then and not when taken.
    void report(LineEvents* events) override {
        // What has arrived goes to the record it arrived under, before its
        // recorder's next look: a record stopped or a port closed keeps it.
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            advance();
        }
        stopRecorder();
        events_ = events;
        if (events) startRecorder();
    }

    long writeSome(const char* data, size_t size) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        const bool idle = onLine_.empty();
        const size_t count = std::min(size, transmitCapacity - onLine_.size());
        // Each character follows the one before, or starts now on an idle line.
        const int64_t takenNs = steady::nowNs();
        lineFreeNs_ = std::max(lineFreeNs_, takenNs);
        for (size_t i = 0; i < count; ++i) {
            lineFreeNs_ += frameNs_;
            onLine_.push_back({lineFreeNs_, data[i], false});
        }
        // Told under the plug's lock, before its recorder can tell of any of
        // these bytes arriving, and stamped when taken: a thread held up in
        // between would otherwise stamp them after their echo.
        if (LineEvents* const events = this->events(); events && count > 0)
            events->sentAt(data, count, takenNs);
        // The recorder sleeps without a byte on the line: it has one now.
        if (idle && count > 0) arrivals_.notify_one();
        return long(count);
    }
    bool reportsSending() const override { return true; }

    bool waitWritable(int64_t deadlineNs) override {
        std::unique_lock<std::mutex> hold(mutex_);
        advance();
        if (onLine_.size() < transmitCapacity) return true;
        // The line stays busy meanwhile: what is left queued lasts far longer.
        const int64_t wakeNs = std::min(deadlineNs, onLine_[wakeBatch_ - 1].arrivesNs);
        hold.unlock();
        sleepUntil(wakeNs);
        return true;
    }

    bool waitReadable(int64_t deadlineNs) override {
        std::unique_lock<std::mutex> hold(mutex_);
        advance();
        if (!arrived_.empty()) return true;
        const int64_t wakeNs = std::min(deadlineNs, nextArrivalNs());
        hold.unlock();
        sleepUntil(wakeNs);
        return true;
    }

    long pendingOutput() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        return long(onLine_.size());
    }

    bool discard() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        onLine_.clear();
        arrived_.clear();
        lineFreeNs_ = std::min(lineFreeNs_, steady::nowNs());
        return true;
    }

    bool setBreak(bool on) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        // The character being shifted out when a break ends is cut short.
        if (breakOn_ && !on && !onLine_.empty() &&
            onLine_.front().arrivesNs - frameNs_ < steady::nowNs())
            onLine_.front().lost = true;
        breakOn_ = on;
        return true;
    }

    bool setOutput(int bit, bool on) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        (bit == ModemBits::dtr ? dtr_ : rts_) = on;
        return true;
    }

    bool loopsOutputsToInputs() const override { return true; }

    LineErrorCounts errors() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        advance();
        LineErrorCounts counts;
        counts.libraryDropped = dropped_;
        return counts;
    }

    int modemBits() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return (rts_ ? ModemBits::rts | ModemBits::cts : 0) |
               (dtr_ ? ModemBits::dtr | ModemBits::dsr | ModemBits::dcd | ModemBits::ri : 0);
    }

  private:
    // Moves the bytes whose time on the line is over to the receive side,
    // and reports them, stamped when they arrived. Every change of state
    // calls it first, so that the state in force (break or not) is the one
    // the bytes crossed under.
    void advance() {
        const int64_t now = steady::nowNs();
        LineEvents* const events = this->events();
        arriving_.clear();
        int64_t firstNs = 0, lastNs = 0;
        while (!onLine_.empty() && onLine_.front().arrivesNs <= now) {
            const ByteOnLine& byte = onLine_.front();
            if (byte.lost || breakOn_ || arrived_.append(&byte.byte, 1) == 0) {
                ++dropped_;
            } else if (events) {
                // One report per batch's span, however late this look.
                if (!arriving_.empty() && byte.arrivesNs - firstNs > recordBatchNs) {
                    events->receivedAt(arriving_.data(), arriving_.size(), lastNs);
                    arriving_.clear();
                }
                if (arriving_.empty()) firstNs = byte.arrivesNs;
                lastNs = byte.arrivesNs;
                arriving_ += byte.byte;
            }
            onLine_.pop_front();
        }
        if (events && !arriving_.empty())
            events->receivedAt(arriving_.data(), arriving_.size(), lastNs);
    }

    // When the next byte that will be received arrives; `never` for none.
    int64_t nextArrivalNs() const {
        const auto next = std::find_if(onLine_.begin(), onLine_.end(),
                                       [](const ByteOnLine& b) { return !b.lost; });
        return next == onLine_.end() ? never : next->arrivesNs;
    }

    // Without a thread (none to be had) the bytes are reported when the
    // routines next look, as without a record.
    void startRecorder() {
        stopping_ = false;
        try {
            recorder_ = startLibraryThread([this] { record(); });
        } catch (...) {
        }
    }

    void stopRecorder() {
        if (!recorder_.joinable()) return;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        arrivals_.notify_one();
        recorder_.join();
    }

    // Sleeps until batches have arrived, reports them, and so on.
    void record() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stopping_) {
            advance();
            const int64_t nextNs = nextArrivalNs();
            if (nextNs == never) {
                arrivals_.wait(hold);
            } else {
                const std::chrono::steady_clock::time_point wake{
                    std::chrono::nanoseconds(nextNs + recordLagNs)};
                arrivals_.wait_until(hold, wake);
            }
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
    std::string moving_, arriving_;
    uint32_t dropped_ = 0; // cut by a break, sent during one, or beyond receiveCapacity
    bool breakOn_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    std::mutex mutex_;
    std::condition_variable arrivals_;
    bool stopping_ = false;
    std::thread recorder_;
};

} // namespace

std::unique_ptr<Line> openLoopbackLine(const LineSettings& settings) {
    return std::make_unique<LoopbackLine>(settings);
}

} // namespace quorlin
