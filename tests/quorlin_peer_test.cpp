// Quorlin on a real pseudo-terminal with python3-serial at the far end.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Gives each test a pseudo-terminal pair with COM2 mapped to its near end and opened at 115200,
// plus a temporary folder and data file path for the peer process.
class PeerLine : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2); }
    void TearDown() override {
        unlink(file_.c_str());
        rmdir(folder_.c_str());
    }

    PtyPair pair_;
    // Declared after pair_ because members are built in declaration order, so the pair exists when
    // its near end is read.
    PortMapping com2_{2, pair_.near()};
    std::string folder_ = temporaryFolder();
    std::string file_ = folder_ + "/data";
};

TEST_F(PeerLine, EveryByteReachesThePeerInOrder) {
    const std::string data = everyByte(256) + everyByte(1 << 20);
    PeerProcess peer({"receive", pair_.far(), std::to_string(data.size()), file_});
    // The data is 256 bytes then a megabyte; waiting for the peer's ready line keeps the sending
    // from starting before the far end reads.
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    sendString(data);
    ASSERT_EQ(peer.wait(30000), 0);
    EXPECT_TRUE(readWholeFile(file_) == data) << "the megabyte came whole and in order";
}

TEST_F(PeerLine, EveryByteFromThePeerIsReadInOrder) {
    writeWholeFile(file_, everyByte(512));
    PeerProcess peer({"send", pair_.far(), file_});
    EXPECT_EQ(readBytes(512, 10000), everyByte(512));
    EXPECT_EQ(peer.wait(10000), 0);
}

// The line discipline doubles each \377 it hands over: the library undoes it.
TEST_F(PeerLine, RunsOf377AreReadExactly) {
    // The data holds a long run of \377, every byte value, and paired and lone \377s at the end,
    // so any wrong undoing of the doubling shows.
    const std::string data = std::string(5000, '\377') + everyByte(256) + "\377\377x\377";
    writeWholeFile(file_, data);
    PeerProcess peer({"send", pair_.far(), file_});
    std::string got;
    // Polls up to 10000 times, 1 ms apart, and stops once every byte has come.
    for (int i = 0; i < 10000 && got.size() < data.size(); ++i) {
        got += readString();
        DELAY(1);
    }
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    EXPECT_EQ(peer.wait(10000), 0);
}

TEST_F(PeerLine, InbufferReadstringAndClearbuffer) {
    writeWholeFile(file_, "0123456789");
    PeerProcess peer({"send", pair_.far(), file_});
    // Waiting for the peer to exit means all ten bytes were written before they are counted.
    ASSERT_EQ(peer.wait(10000), 0);
    waitForInbuffer(10);
    EXPECT_EQ(INBUFFER(), 10);
    // Caps READSTRING at three bytes, leaving 10 − 3 = 7.
    BUFFERSIZE(3);
    EXPECT_EQ(readString(), "012");
    BUFFERSIZE(0);
    EXPECT_EQ(INBUFFER(), 7);
    CLEARBUFFER();
    EXPECT_EQ(INBUFFER(), 0);
    TIMEOUTS(50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readString(), "");
    // With nothing left, READSTRING waits out its full 50 ms timeout before returning empty.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    TIMEOUTS(0);
}

TEST_F(PeerLine, PseudoTerminalHasNoModemLines) {
    DTR(1);
    RTS(1);
    TXD(1);
    TXD(0);
    EXPECT_EQ(INPUTS(), 0);
    EXPECT_EQ(CTS(), 0);
}

TEST_F(PeerLine, FarEndVanishingLeavesNoPortUntilItIsBack) {
    writeWholeFile(file_, "before");
    {
        PeerProcess peer({"send", pair_.far(), file_});
        ASSERT_EQ(peer.wait(10000), 0);
    }
    // Read by the library before the far end goes; the kernel would drop it.
    waitForInbuffer(6);
    EXPECT_EQ(PORTOPEN(), 2);
    // Stopping the pair removes the far end; the next reading finds the port gone, and PORTOPEN
    // then reports 0.
    pair_.stop();
    // What had arrived is still read; then nothing, and no call hangs.
    EXPECT_EQ(readBytes(6, 2000), "before");
    EXPECT_EQ(readString(), "");
    EXPECT_EQ(PORTOPEN(), 0) << "the reading found it gone";
    sendString(std::string(100000, 'x'));
    EXPECT_EQ(READBYTE(), -1);
    EXPECT_EQ(OUTBUFFER(), 0);
    EXPECT_EQ(INPUTS(), 0);
    // Reopening fails while the far end is absent, and succeeds once start brings it back.
    EXPECT_EQ(openCom("COM2,115200,N,8,1"), 0);

    pair_.start();
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    PeerProcess peer({"receive", pair_.far(), "5", file_});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    sendString("again");
    ASSERT_EQ(peer.wait(10000), 0);
    EXPECT_EQ(readWholeFile(file_), "again");
}

TEST(QuorlinPort, TakenByAnotherProgramDoesNotOpen) {
    PtyPair pair;
    PortMapping com2{2, pair.near()};
    // The holder keeps the near end open, so opening COM2 must fail with 0.
    PeerProcess holder({"hold", pair.near(), "20"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0);
}

} // namespace

namespace {

TEST_F(PeerLine, AMegabyteComesInWhileAMegabyteGoesOut) {
    const std::string out = everyByte(1 << 20), in = std::string(1 << 20, 'r');
    writeWholeFile(file_, in);
    PeerProcess peer(
        {"exchange", pair_.far(), file_, std::to_string(out.size()), folder_ + "/got"});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    // The library holds only QUORLIN_RECEIVE_QUEUE received bytes: a program
    // that sends while the far end sends too reads between its pieces, or the
    // full receive side (socat is one process for both directions) holds its
    // sending up.
    std::string received;
    // Sends in 4096-byte pieces and reads after each one, so the peer's incoming megabyte drains
    // while the outgoing one goes.
    for (size_t sent = 0; sent < out.size(); sent += 4096) {
        sendString(out.substr(sent, 4096));
        received += readString();
    }
    // Then keeps reading for up to 30 s more, until the whole incoming megabyte has come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < in.size() && std::chrono::steady_clock::now() < deadline)
        received += readString();
    ASSERT_EQ(peer.wait(30000), 0);
    EXPECT_TRUE(received == in) << received.size();
    EXPECT_TRUE(readWholeFile(folder_ + "/got") == out);
    unlink((folder_ + "/got").c_str());
}

} // namespace
