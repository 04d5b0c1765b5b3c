// A device line that reports: it takes bytes by itself as they come, within
// the queue's room, and hands over the same bytes in the same order as one
// that does not; it stops however it is left, and lets go of a device that
// vanished without waiting for a call. On a pseudo-terminal with
// python3-serial at the far end.
#include "lines/device_line.h"
#include "port_lock.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace quorlin;
using namespace std::chrono_literals;

// What the line reported, kept for the test.
class RecordedEvents : public LineEvents {
  public:
    void received(const char* data, size_t size) override {
        const std::lock_guard<std::mutex> hold(lock_);
        bytes_.append(data, size);
    }
    void sent(const char*, size_t) override {}
    void errorsCounted(const LineErrorCounts&) override {}
    void receiveError(ReceiveError) override {
        const std::lock_guard<std::mutex> hold(lock_);
        ++errors_;
    }
    void inputsChanged(int, uint32_t) override {
        const std::lock_guard<std::mutex> hold(lock_);
        ++inputChanges_;
    }
    void deviceGone() override { gone_ = true; }
    bool gone() const { return gone_; }
    std::string bytes() {
        const std::lock_guard<std::mutex> hold(lock_);
        return bytes_;
    }
    int errors() {
        const std::lock_guard<std::mutex> hold(lock_);
        return errors_ + inputChanges_;
    }

  private:
    std::mutex lock_;
    std::string bytes_;
    int errors_ = 0, inputChanges_ = 0;
    std::atomic<bool> gone_{false};
};

// Whether this process has `device` open, by its descriptors.
bool holds(const std::string& device) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == device) return true;
    return false;
}

// Bytes 0..255, runs of \377 (which the line discipline doubles), and more.
std::string everyValueAndRuns() {
    return everyByte(256) + std::string(300, '\377') + "a" + std::string(3, '\377') + "\0\377" +
           everyByte(4096);
}

class ReportingLine : public testing::Test {
  protected:
    void open(size_t capacity) {
        line_.reset(); // the device is taken while it is open
        queue_ = std::make_unique<ByteQueue>(capacity);
        LineSettings settings;
        settings.baud = 115200;
        line_ = openDeviceLine(pair_.near(), settings, {*queue_, lock_});
        ASSERT_TRUE(line_);
    }
    void SetUp() override { open(1 << 16); }

    // As READBYTE: the kernel is asked only when the queue is empty.
    int readByte() {
        const std::lock_guard<PortLock> hold(lock_);
        if (queue_->empty()) line_->receive(*queue_);
        if (queue_->empty()) return -1;
        const int byte = queue_->front();
        queue_->pop();
        return byte;
    }
    // A slow program: a few bytes a millisecond, until `count` or 20 s.
    std::string readSlowly(size_t count) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            for (int i = 0, b; i < 16 && (b = readByte()) >= 0; ++i) got += char(b);
            std::this_thread::sleep_for(1ms);
        }
        return got;
    }
    size_t queued() {
        const std::lock_guard<PortLock> hold(lock_);
        return queue_->size();
    }
    // Waits until the queue holds `count` bytes that no one asked for.
    bool waitForQueued(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (queued() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return queued() >= count;
    }

    PtyPair pair_;
    std::string file_ = temporaryFolder() + "/data";
    PortLock lock_;
    std::unique_ptr<ByteQueue> queue_;
    std::unique_ptr<Line> line_;
    RecordedEvents events_;
};

class ByteIdentity : public ReportingLine, public testing::WithParamInterface<bool> {};

TEST_P(ByteIdentity, EveryValueComesBackExactlyInOrder) {
    if (GetParam()) line_->report(&events_);
    const std::string data = everyValueAndRuns();
    writeWholeFile(file_, data);
    PeerProcess peer({"send", pair_.far(), file_});
    EXPECT_TRUE(readSlowly(data.size()) == data) << "read as without reporting";
    EXPECT_EQ(peer.wait(10000), 0);
    if (GetParam()) {
        EXPECT_TRUE(events_.bytes() == data) << "reported as read";
        EXPECT_EQ(events_.errors(), 0);
    }
    EXPECT_EQ(readByte(), -1);
}

INSTANTIATE_TEST_SUITE_P(Reporting, ByteIdentity, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "Reporting" : "NotReporting";
                         });

TEST_F(ReportingLine, TakesBytesAsTheyComeWithinTheQueuesRoom) {
    open(1000);
    line_->report(&events_);
    const std::string data = everyByte(5000);
    writeWholeFile(file_, data);
    PeerProcess peer({"send", pair_.far(), file_});
    // No routine called: the line took them itself, as far as the room went.
    ASSERT_TRUE(waitForQueued(1000));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(queued(), 1000u);
    EXPECT_TRUE(events_.bytes() == data.substr(0, 1000)) << "only what the queue took";
    EXPECT_TRUE(readSlowly(data.size()) == data);
    EXPECT_TRUE(events_.bytes() == data);
    EXPECT_EQ(peer.wait(10000), 0);
}

// How the line is left while the far end floods it.
struct Leaving {
    const char* name;
    void (*leave)(std::unique_ptr<Line>& line, PortLock& lock);
    friend void PrintTo(const Leaving& c, std::ostream* os) { *os << c.name; }
};

const Leaving leavings[] = {
    {"ReportingStopped", [](std::unique_ptr<Line>& line, PortLock&) { line->report(nullptr); }},
    {"Closed", [](std::unique_ptr<Line>& line, PortLock&) { line.reset(); }},
    {"ClosedByARoutine",
     [](std::unique_ptr<Line>& line, PortLock& lock) {
         const std::lock_guard<PortLock> hold(lock);
         line.reset();
     }},
    {"ReportingStoppedByARoutine",
     [](std::unique_ptr<Line>& line, PortLock& lock) {
         const std::lock_guard<PortLock> hold(lock);
         line->report(nullptr);
     }},
};

class LeftWhileFlooded : public ReportingLine, public testing::WithParamInterface<Leaving> {};

TEST_P(LeftWhileFlooded, StopsReadingAndReturns) {
    line_->report(&events_);
    PeerProcess peer({"flood", pair_.far(), std::to_string(1 << 22)});
    ASSERT_TRUE(waitForQueued(1));
    GetParam().leave(line_, lock_);
    // Nothing is taken or reported once it returned.
    const size_t reported = events_.bytes().size(), held = queued();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(events_.bytes().size(), reported);
    EXPECT_EQ(queued(), held);
}

INSTANTIATE_TEST_SUITE_P(Leavings, LeftWhileFlooded, testing::ValuesIn(leavings),
                         [](const testing::TestParamInfo<Leaving>& param) {
                             return param.param.name;
                         });

// A line still open and reporting when the program ends, as the library's
// own port is: its reader is stopped by the line's destructor at exit.
struct OpenAtExit {
    RecordedEvents events;
    PortLock lock;
    ByteQueue queue{1 << 16};
    std::unique_ptr<Line> line;
};

TEST_F(ReportingLine, ProgramExitsWhileTheFarEndFloods) {
    line_.reset();
    PeerProcess peer({"flood", pair_.far(), std::to_string(1 << 22)});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static OpenAtExit open;
        LineSettings settings;
        settings.baud = 115200;
        open.line = openDeviceLine(pair_.near(), settings, {open.queue, open.lock});
        if (!open.line) _exit(2);
        open.line->report(&open.events);
        while (open.events.bytes().empty()) std::this_thread::sleep_for(1ms);
        std::exit(0);
    }
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 20000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(1ms);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(ended, child) << "the program ended by itself";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(ReportingLine, ReportsAgainAfterAStop) {
    line_->report(&events_);
    line_->report(nullptr);
    RecordedEvents again;
    line_->report(&again);
    writeWholeFile(file_, "later");
    PeerProcess peer({"send", pair_.far(), file_});
    ASSERT_TRUE(waitForQueued(5));
    EXPECT_EQ(again.bytes(), "later");
    EXPECT_EQ(events_.bytes(), "");
    EXPECT_EQ(peer.wait(10000), 0);
}

// The far end vanishes while no call is made (a board that resets): the
// line's reader closes the device at once, reporting or not, so that a USB
// device comes back under its name; what came before is kept, and every call
// then finds the line gone.
class VanishedDevice : public ReportingLine, public testing::WithParamInterface<bool> {};

TEST_P(VanishedDevice, LetGoOfWithoutACall) {
    const bool reporting = GetParam();
    const std::string device = std::filesystem::canonical(pair_.near()).string();
    if (reporting) line_->report(&events_);
    writeWholeFile(file_, "last");
    PeerProcess peer({"send", pair_.far(), file_});
    EXPECT_EQ(peer.wait(10000), 0);
    if (reporting) {
        ASSERT_TRUE(waitForQueued(4));
    }
    ASSERT_TRUE(holds(device));
    pair_.stop();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (holds(device) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(holds(device));
    EXPECT_EQ(events_.gone(), reporting) << "the record told";
    EXPECT_EQ(queued(), reporting ? 4u : 0u);
    const std::lock_guard<PortLock> hold(lock_);
    EXPECT_EQ(line_->modemBits(), -1);
    EXPECT_FALSE(line_->receive(*queue_));
    EXPECT_EQ(line_->writeSome("x", 1), -1);
    EXPECT_FALSE(line_->waitReadable(0));
}

// A program that reads nothing while a record runs: the queue is full, and
// the device that goes must still be let go of, or an adapter plugged back
// comes back under another name.
TEST_F(ReportingLine, LetGoOfWhileTheQueueIsFull) {
    open(16);
    const std::string device = std::filesystem::canonical(pair_.near()).string();
    line_->report(&events_);
    writeWholeFile(file_, "sixteen bytes!!!");
    PeerProcess peer({"send", pair_.far(), file_});
    EXPECT_EQ(peer.wait(10000), 0);
    ASSERT_TRUE(waitForQueued(16));
    pair_.stop();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((holds(device) || !events_.gone()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(holds(device));
    EXPECT_TRUE(events_.gone());
    EXPECT_EQ(queued(), 16u) << "what came is kept";
}

INSTANTIATE_TEST_SUITE_P(Reporting, VanishedDevice, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "Reporting" : "NotReporting";
                         });

} // namespace
