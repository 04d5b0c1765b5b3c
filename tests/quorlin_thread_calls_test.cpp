// The routines called from several threads at once, while the library's own
// threads (the reader of a device, the record's flusher) run: each routine is
// whole against the others, and the record is never used once freed. Built
// with ThreadSanitizer too (TAVRELL_TSAN).
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The parameter: on a pseudo-terminal, else on the loopback plug.
class ThreadCalls : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) pair_ = std::make_unique<PtyPair>();
        mapping_ = std::make_unique<PortMapping>(6, GetParam() ? pair_->near() : "loopback");
        ASSERT_EQ(openCom("COM6,115200,N,8,1"), 6);
    }
    void TearDown() override {
        mapping_.reset();
        RECORD({"", 0});
        for (const auto& f : {first_, second_}) unlink(f.c_str());
        rmdir(folder_.c_str());
    }
    // Runs `work` on a second thread while `mine` runs here, both until
    // `mine` returns.
    template <typename Work, typename Mine> static void together(Work work, Mine mine) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done) work();
        });
        mine();
        done = true;
        other.join();
    }

    std::unique_ptr<PtyPair> pair_;
    std::unique_ptr<PortMapping> mapping_;
    std::string folder_ = temporaryFolder();
    std::string first_ = folder_ + "/first.pcapng", second_ = folder_ + "/second.pcapng";
};

TEST_P(ThreadCalls, RecordStateWhileAnotherThreadSwitchesTheRecord) {
    together(
        [this] {
            RECORD({first_.data(), int32_t(first_.size())});
            sendString("un");
            RECORD({second_.data(), int32_t(second_.size())});
            RECORD({"", 0});
            unlink(first_.c_str());
            unlink(second_.c_str());
        },
        [] {
            for (int i = 0; i < 2000; ++i) {
                const int16_t state = RECORDSTATE();
                EXPECT_TRUE(state == 0 || state == 1) << state;
                INBUFFER();
                readString();
            }
        });
    EXPECT_EQ(RECORDSTATE(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, ThreadCalls, testing::Bool(),
                         [](const auto& p) { return p.param ? "Pty" : "Loopback"; });

class LoopbackThreadCalls : public ThreadCalls {};

// The plug sends back what it carries: nothing of one sending comes between
// the bytes of another.
TEST_P(LoopbackThreadCalls, EachSendingIsWholeAgainstTheOthers) {
    const std::string mine(1000, 'm'), theirs(1000, 't');
    together([&theirs] { sendString(theirs); },
             [&mine] {
                 for (int i = 0; i < 5; ++i) sendString(mine);
             });
    std::string back;
    for (std::string got; !(got = readBytes(1, 500)).empty();) back += got + readString();
    ASSERT_FALSE(back.empty());
    size_t run = 1;
    for (size_t i = 1; i <= back.size(); ++i) {
        if (i < back.size() && back[i] == back[i - 1]) {
            ++run;
            continue;
        }
        EXPECT_EQ(run % 1000, 0u) << "a run of " << run << " '" << back[i - 1] << "'";
        run = 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Quorlin, LoopbackThreadCalls, testing::Values(false),
                         [](const auto&) { return "Loopback"; });

class DeviceThreadCalls : public ThreadCalls {};

// Settings and reading from one thread, the lines and the record's state from
// another, while the device's reader takes a flood.
TEST_P(DeviceThreadCalls, SettingsLinesAndReadingWhileTheReaderTakesAFlood) {
    RECORD({first_.data(), int32_t(first_.size())});
    PeerProcess flood({"flood", pair_->far(), std::to_string(1 << 20)});
    together(
        [] {
            OUTBUFFER();
            DTR(1);
            RECORDSTATE();
            DTR(0);
        },
        [] {
            for (int i = 0; i < 500; ++i) {
                BUFFERSIZE(int16_t(i % 7));
                TIMEOUTS(int16_t(i % 2));
                readString();
                LINEERRORS();
                if (i % 100 == 0) PORTINFO(6);
            }
        });
    BUFFERSIZE(0);
    TIMEOUTS(0);
    EXPECT_EQ(RECORD({"", 0}), 1);
}

INSTANTIATE_TEST_SUITE_P(Quorlin, DeviceThreadCalls, testing::Values(true),
                         [](const auto&) { return "Pty"; });

} // namespace
