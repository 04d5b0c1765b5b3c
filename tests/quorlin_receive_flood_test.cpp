// A far end that sends faster than the program reads: the library keeps at
// most QUORLIN_RECEIVE_QUEUE bytes and leaves the rest in the kernel, whose
// full buffer holds the sender back; READSTRING catches up with both parts.
// Nothing is lost and the order holds.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t floodBytes = 1 << 20;

// How a program polls; what the poll took out of the queue.
struct Polling {
    const char* name;
    std::string (*poll)();
    friend void PrintTo(const Polling& c, std::ostream* os) { *os << c.name; }
};

class ReceiveFlood : public testing::TestWithParam<Polling> {
  protected:
    void SetUp() override { ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2); }
    void TearDown() override { BUFFERSIZE(0); }
    PtyPair pair_;
    PortMapping com2_{2, pair_.near()};
};

TEST_P(ReceiveFlood, KeepsTheQueueBoundedAndLosesNothing) {
    PeerProcess peer({"flood", pair_.far(), std::to_string(floodBytes)});
    std::string got;
    // As the panel's receiver does: one call a millisecond.
    for (int i = 0; i < 1000; ++i) {
        got += GetParam().poll();
        DELAY(1);
    }
    EXPECT_LE(INBUFFER(), QUORLIN_RECEIVE_QUEUE);
    // A far end slowed by a busy machine has time to fill the kernel's
    // buffer again behind the queue.
    DELAY(200);
    BUFFERSIZE(0);
    const std::string queued = readString();
    EXPECT_LE(queued.size(), size_t(QUORLIN_READSTRING_MOST));
    EXPECT_GT(queued.size(), size_t(QUORLIN_RECEIVE_QUEUE)) << "the kernel's part too";
    got += queued;

    TIMEOUTS(1000);
    for (std::string more; got.size() < floodBytes && !(more = readString()).empty();) {
        EXPECT_LE(more.size(), size_t(QUORLIN_READSTRING_MOST));
        got += more;
    }
    TIMEOUTS(0);
    EXPECT_TRUE(got == everyByte(floodBytes)) << got.size() << " bytes";
    EXPECT_EQ(peer.wait(30000), 0);
}

INSTANTIATE_TEST_SUITE_P(Quorlin, ReceiveFlood,
                         testing::Values(Polling{"INBUFFER",
                                                 [] {
                                                     INBUFFER();
                                                     return std::string();
                                                 }},
                                         Polling{"READBYTE",
                                                 [] {
                                                     const int16_t b = READBYTE();
                                                     return b < 0 ? std::string()
                                                                  : std::string(1, char(b));
                                                 }},
                                         Polling{"READSTRING",
                                                 [] {
                                                     BUFFERSIZE(1);
                                                     return readString();
                                                 }}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
