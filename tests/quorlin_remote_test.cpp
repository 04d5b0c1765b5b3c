// Quorlin on ports on a server: Debian's ser2net (RFC 2217 and raw TCP) in
// front of a pseudo-terminal with python3-serial at the far end, and
// python3-serial's own RFC 2217 server for the modem lines.
#include "quorlin_calls.h"
#include "remote_servers.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// COM2 on ser2net, over RFC 2217 or raw TCP.
class Ser2netLine : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2); }
    void TearDown() override {
        unlink(file_.c_str());
        rmdir(folder_.c_str());
    }
    std::string mapping() const { return GetParam() ? server_.rfc2217() : server_.tcp(); }

    PtyPair pair_;
    Ser2net server_{pair_.near()};
    PortMapping com2_{2, mapping()};
    std::string folder_ = temporaryFolder();
    std::string file_ = folder_ + "/data";
};

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netLine, testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Rfc2217" : "RawTcp"; });

TEST_P(Ser2netLine, EveryByteBothWays) {
    const std::string data = everyByte(256 * 16);
    {
        PeerProcess peer({"receive", pair_.far(), std::to_string(data.size()), file_});
        ASSERT_TRUE(peer.waitForLine("ready", 10000));
        sendString(data);
        ASSERT_EQ(peer.wait(30000), 0);
        EXPECT_TRUE(readWholeFile(file_) == data) << readWholeFile(file_).size();
    }
    writeWholeFile(file_, data);
    PeerProcess peer({"send", pair_.far(), file_});
    EXPECT_TRUE(readBytes(data.size(), 20000) == data);
    EXPECT_EQ(peer.wait(10000), 0);
}

TEST_P(Ser2netLine, InbufferAndClearbuffer) {
    writeWholeFile(file_, "0123456789");
    PeerProcess peer({"send", pair_.far(), file_});
    ASSERT_EQ(peer.wait(10000), 0);
    EXPECT_EQ(waitForInbuffer(10), 10);
    CLEARBUFFER();
    EXPECT_EQ(INBUFFER(), 0);
    EXPECT_EQ(READBYTE(), -1);
}

TEST_P(Ser2netLine, AMegabyteComesInWhileAMegabyteGoesOut) {
    const std::string out = everyByte(1 << 20), in = std::string(1 << 20, '\xff');
    writeWholeFile(file_, in);
    PeerProcess peer(
        {"exchange", pair_.far(), file_, std::to_string(out.size()), folder_ + "/got"});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    sendString(out); // takes in what arrives meanwhile
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.size() < in.size() && std::chrono::steady_clock::now() < deadline)
        received += readString();
    ASSERT_EQ(peer.wait(60000), 0);
    EXPECT_TRUE(received == in) << received.size();
    EXPECT_TRUE(readWholeFile(folder_ + "/got") == out);
    unlink((folder_ + "/got").c_str());
}

// What ser2net set on the pseudo-terminal after OPENCOM. A pseudo-terminal
// keeps the rate and the stop bits, not the data size or the parity.
TEST(Ser2netSettings, ReachTheDevice) {
    PtyPair pair;
    Ser2net server(pair.near());
    PortMapping com2(2, server.rfc2217());
    struct Case {
        const char* settings;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {{"COM2,1200,E,7,2", 1200, true}, {"COM2,115200,N,8,1", 115200, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(openCom(c.settings), 2) << c.settings;
        const int fd = open(pair.near().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios2 tio{};
        ASSERT_EQ(ioctl(fd, TCGETS2, &tio), 0);
        close(fd);
        EXPECT_EQ(tio.c_ospeed, c.speed) << c.settings;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.settings;
        CLOSECOM();
    }
}

TEST(Ser2netRestart, KilledMidSendingDropsThePortUntilItIsBack) {
    PtyPair pair;
    Ser2net server(pair.near());
    PortMapping com2(2, server.rfc2217());
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    {
        // Nobody reads the far end: the sending fills every buffer on the
        // way and waits, until ser2net vanishes under it.
        std::thread killer([&server] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server.kill();
        });
        sendString(std::string(8 << 20, 'x'));
        killer.join();
    }
    EXPECT_EQ(READBYTE(), -1);
    EXPECT_EQ(INPUTS(), 0);
    EXPECT_EQ(OUTBUFFER(), 0);
    EXPECT_EQ(openCom("COM2,115200,N,8,1"), 0) << "no server";

    server.start();
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    sendString("again");
    // The far end still holds what got through before the kill: read the
    // pseudo-terminal itself until the new text comes last.
    const int far = open(pair.far().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    std::string tail;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tail.ends_with("again") && std::chrono::steady_clock::now() < deadline) {
        char chunk[65536];
        const ssize_t n = read(far, chunk, sizeof chunk);
        if (n > 0) {
            tail.append(chunk, size_t(n));
            tail.erase(0, tail.size() > 16 ? tail.size() - 16 : 0);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    close(far);
    EXPECT_TRUE(tail.ends_with("again"));
}

// Waits for `line()` to read `expected`; false after 10 s.
bool lineBecomes(int16_t (*line)(), int16_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line() != expected)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            DELAY(0.2);
    return true;
}

TEST(RemoteModemLines, OutputsComeBackAsNotifiedInputs) {
    LoopRfc2217Server server;
    PortMapping com2(2, server.url());
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    EXPECT_TRUE(lineBecomes(DCD, 1)) << "loop:// always has carrier";
    EXPECT_EQ(RI(), 0);
    for (const int16_t on : {int16_t(1), int16_t(0), int16_t(1)}) {
        DTR(on);
        EXPECT_TRUE(lineBecomes(DSR, on)) << on;
        RTS(on);
        EXPECT_TRUE(lineBecomes(CTS, on)) << on;
    }
    EXPECT_EQ(INPUTS(), 0x10 | 0x20 | 0x80);
    TXD(1);
    TXD(0);
    sendString("echo\xff");
    EXPECT_EQ(readBytes(5, 10000), "echo\xff");
}

} // namespace
