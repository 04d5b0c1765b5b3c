// LINEERRORS: what the line lost, counted from each OPENCOM.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool allZero(const quorlin_line_errors& e) {
    return e.kernel_dropped == 0 && e.library_dropped == 0 && e.framing == 0 && e.parity == 0 &&
           e.breaks == 0;
}

// Waits until the plug's line is idle, then takes every byte that came.
std::string everythingThatCame() {
    while (OUTBUFFER() > 0) DELAY(5);
    std::string got, piece;
    while (!(piece = readString()).empty()) got += piece;
    return got;
}

// True when `part` is `whole` with some bytes left out, the rest in order.
bool keptInOrder(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

TEST(LineErrors, AllZeroWithNoPort) {
    CLOSECOM();
    EXPECT_TRUE(allZero(LINEERRORS()));
}

// A way the loopback plug loses bytes, and how many it is sent.
struct PlugLoss {
    const char* name;
    const char* settings;
    size_t sent;
    bool underBreak;
    friend void PrintTo(const PlugLoss& c, std::ostream* os) { *os << c.name; }
};

class PlugLosses : public testing::TestWithParam<PlugLoss> {
  protected:
    PortMapping com2_{2, "loopback"};
};

TEST_P(PlugLosses, EachDroppedByteIsCountedAndNoOther) {
    const PlugLoss& c = GetParam();
    ASSERT_EQ(openCom(c.settings), 2);
    EXPECT_TRUE(allZero(LINEERRORS())) << "nothing lost yet";
    // Bytes that tell their place, so that a gap shows.
    std::string sent;
    for (size_t i = 0; i < c.sent; ++i) sent += char('a' + (i / 7) % 26);
    if (c.underBreak) TXD(1);
    sendString(sent);
    const std::string got = everythingThatCame();
    if (c.underBreak) TXD(0);

    const quorlin_line_errors errors = LINEERRORS();
    EXPECT_GT(errors.library_dropped, 0u);
    EXPECT_EQ(got.size() + errors.library_dropped, sent.size()) << "every byte came or is counted";
    EXPECT_TRUE(keptInOrder(got, sent));
    EXPECT_EQ(errors.kernel_dropped + errors.framing + errors.parity + errors.breaks, 0u);

    sendString("kept");
    EXPECT_EQ(everythingThatCame(), "kept");
    EXPECT_EQ(LINEERRORS().library_dropped, errors.library_dropped)
        << "a byte that came is no loss";
}

INSTANTIATE_TEST_SUITE_P(Quorlin, PlugLosses,
                         testing::Values(
                             // The plug keeps 64 KB and the library 16 KB while nobody reads.
                             PlugLoss{"BeyondWhatThePlugHolds", "COM2,921600,N,8,1", 120000, false},
                             PlugLoss{"SentDuringABreak", "COM2,115200,N,8,1", 40, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineErrors, CountsStartFromZeroAtEachOpencom) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    TXD(1);
    sendString("lost");
    everythingThatCame();
    TXD(0);
    ASSERT_EQ(LINEERRORS().library_dropped, 4u);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    EXPECT_TRUE(allZero(LINEERRORS()));
    TXD(1);
    sendString("xy");
    everythingThatCame();
    EXPECT_EQ(LINEERRORS().library_dropped, 2u) << "the last opening's alone";
    CLOSECOM();
    EXPECT_TRUE(allZero(LINEERRORS()));
}

// A pseudo-terminal's driver keeps no counts: none is made up.
TEST(LineErrors, PseudoTerminalCountsNothing) {
    PtyPair pair;
    PortMapping com2{2, pair.near()};
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    const std::string folder = temporaryFolder(), file = folder + "/data";
    writeWholeFile(file, everyByte(4096));
    PeerProcess peer({"send", pair.far(), file});
    EXPECT_EQ(readBytes(4096, 10000), everyByte(4096));
    EXPECT_EQ(peer.wait(10000), 0);
    TXD(1);
    TXD(0);
    EXPECT_TRUE(allZero(LINEERRORS()));
    unlink(file.c_str());
    rmdir(folder.c_str());
}

} // namespace
