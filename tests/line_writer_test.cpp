// The writer behind SENDSTRING and SENDBYTE gives up once the line has taken
// nothing for 5 s, on lines that stall in the ways real devices do.
#include "lines/line_writer.h"
#include "steady_clock.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace quorlin;

// A line whose buffer is full. It may make room for one byte once, at a
// given time, without waking a waiting writer (as a tty can when its
// reader takes a little); its waits last to their deadline.
class StalledLine final : public Line {
  public:
    StalledLine(std::optional<int64_t> roomAtNs, bool peerTalks)
        : roomAtNs_(roomAtNs), peerTalks_(peerTalks) {}

    bool receive(ByteQueue& into) override {
        if (peerTalks_) into.append(std::string(1000, 'p').data(), 1000);
        return true;
    }
    long writeSome(const char*, size_t) override {
        if (!roomAtNs_ || steady::nowNs() < *roomAtNs_) return 0;
        roomAtNs_.reset();
        lastTakenNs = steady::nowNs();
        return 1;
    }
    bool waitWritable(int64_t deadlineNs) override {
        steady::waitUntilNs(deadlineNs);
        return true;
    }
    bool waitReadable(int64_t deadlineNs) override { return waitWritable(deadlineNs); }
    long pendingOutput() override { return 4096; }
    bool discard() override { return true; }
    bool setBreak(bool) override { return true; }
    bool setOutput(int, bool) override { return true; }
    int modemBits() override { return 0; }

    int64_t lastTakenNs = 0;

  private:
    std::optional<int64_t> roomAtNs_;
    bool peerTalks_;
};

struct Stall {
    const char* name;
    std::optional<int64_t> roomAfterNs;
    bool peerTalks;
    friend void PrintTo(const Stall& c, std::ostream* os) { *os << c.name; }
};

class WriterOnAStalledLine : public testing::TestWithParam<Stall> {};

TEST_P(WriterOnAStalledLine, GivesUpFiveSecondsAfterTheLastByteTaken) {
    const int64_t startNs = steady::nowNs();
    const auto roomAfter = GetParam().roomAfterNs;
    StalledLine line(roomAfter ? std::optional(startNs + *roomAfter) : std::nullopt,
                     GetParam().peerTalks);
    line.lastTakenNs = startNs;
    ByteQueue received(16384);
    EXPECT_EQ(writeAll(line, "text", 4, received), WriteEnd::stalled);
    const int64_t endNs = steady::nowNs();
    EXPECT_GE(endNs - line.lastTakenNs, writeStallNs) << "never before its time";
    // Not a speed goal: 50 % over the limit is a fault (the clock was put off).
    EXPECT_LE(endNs - startNs, writeStallNs * 3 / 2);
    if (roomAfter) {
        EXPECT_GT(line.lastTakenNs, startNs) << "the room was used";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quorlin, WriterOnAStalledLine,
    testing::Values(Stall{"TakesNothing", std::nullopt, false},
                    Stall{"MakesRoomOnceWithoutWakingTheWriter", 500'000'000, false},
                    Stall{"TakesNothingWhileThePeerTalks", std::nullopt, true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
