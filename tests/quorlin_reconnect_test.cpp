// A port whose device goes away and comes back under the same name, as a
// board that resets: a pseudo-terminal pair that vanishes and is made again
// under the same links; and what must not be taken for it.
#include "quorlin_calls.h"
#include "record_reader.h"
#include "serial_peer.h"

#include <algorithm>
#include <asm/termbits.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls `done` for up to `limit`, calling a routine between polls as a
// program's receiver would.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        INBUFFER();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The far end of the pair, opened as the device's other side.
class FarEnd {
  public:
    explicit FarEnd(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~FarEnd() {
        if (fd_ >= 0) close(fd_);
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    // What came within `limit`, up to `count` bytes.
    std::string read(size_t count, std::chrono::milliseconds limit = 3s) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[256];
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, size_t(n));
            else
                std::this_thread::sleep_for(2ms);
        }
        return got;
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

  private:
    int fd_;
};

class Reconnect : public testing::Test {
  protected:
    void TearDown() override {
        CLOSECOM();
        RECONNECT(0);
        RECORD({"", 0});
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    // The pair vanishes; the routines of a program's receiver notice it.
    void loseDevice() {
        pair_.stop();
        for (int i = 0; i < 20; ++i) {
            INBUFFER();
            std::this_thread::sleep_for(5ms);
        }
    }

    PtyPair pair_;
    PortMapping mapping_{6, pair_.near()};
    std::string folder_ = temporaryFolder();
    std::string path_ = folder_ + "/reset.pcapng";
};

TEST_F(Reconnect, TheSameDeviceIsOpenedAgainWithTheLastSettings) {
    RECONNECT(1);
    EXPECT_EQ(RECONNECTSTATE(), 1);
    ASSERT_EQ(openCom("COM6,19200,E,7,2"), 6);
    ASSERT_EQ(RECORD({path_.data(), int32_t(path_.size())}), 1);
    loseDevice();
    EXPECT_EQ(RECONNECTSTATE(), 2) << "waits for its device";
    sendString("perdu");
    EXPECT_EQ(LINEERRORS().library_dropped, 5u) << "sent while away: dropped and counted";
    EXPECT_EQ(INBUFFER(), 0);

    pair_.start();
    ASSERT_TRUE(eventually([] { return RECONNECTSTATE() == 1; })) << "opened again by itself";
    FarEnd far(pair_.far());
    sendString("revenu");
    EXPECT_EQ(far.read(6), "revenu");
    far.write("ok");
    EXPECT_TRUE(eventually([] { return INBUFFER() == 2; }));
    EXPECT_EQ(LINEERRORS().library_dropped, 5u) << "counts go on across the return";

    termios2 settings{};
    const int near = open(pair_.near().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(near, 0);
    ASSERT_EQ(ioctl(near, TCGETS2, &settings), 0);
    close(near);
    EXPECT_EQ(settings.c_ospeed, 19200u);
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u) << "two stop bits, as last opened";

    CLOSECOM();
    ASSERT_EQ(RECORD({"", 0}), 1);
    std::vector<std::string> notes;
    // The reader may see the device go before a routine does, and say so.
    const std::string seenByTheReader = "Appareil perdu, libéré aussitôt";
    for (const RecordedPacket& p : readRecord(path_).packets)
        if (!p.comment.empty() && p.comment != seenByTheReader)
            notes.push_back(p.comment.substr(0, p.comment.find(" :")));
    EXPECT_EQ(notes, (std::vector<std::string>{"Enregistrement commencé, port ouvert", "COM6 perdu",
                                               "Retour de COM6", "Fermeture de COM6"}));
}

// A pseudo-terminal named by its number: the next one made takes that number
// (a terminal window), and must not get the program's bytes.
TEST_F(Reconnect, APseudoTerminalNamedByItsNumberIsNeverTakenBack) {
    const std::string named = std::filesystem::canonical(pair_.near()).string();
    const PortMapping byNumber(7, named);
    RECONNECT(1);
    ASSERT_EQ(openCom("COM7,9600,N,8,1"), 7);
    EXPECT_NE(portInfo(7).find("never for a pseudo-terminal"), std::string::npos) << portInfo(7);
    loseDevice();
    EXPECT_EQ(RECONNECTSTATE(), 1) << "not waited for";
    // New terminals until one gets the number, as a terminal window would.
    std::vector<int> terminals;
    bool taken = false;
    for (int i = 0; i < 64 && !taken; ++i) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        terminals.push_back(master);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        taken = ptsname(master) == named;
    }
    if (taken) {
        std::this_thread::sleep_for(400ms);
        sendString("secret");
        EXPECT_EQ(PORTOPEN(), 0) << "the new terminal was left alone";
    }
    for (const int terminal : terminals) close(terminal);
    if (!taken) GTEST_SKIP() << named << " went to another program";
}

// A far end's answer from an earlier session, waiting in the pair: a UART
// receives nothing while no one has it open.
TEST_F(Reconnect, BytesWaitingBeforeTheOpenAreNotReceived) {
    {
        FarEnd far(pair_.far());
        far.write("earlier");
    }
    std::this_thread::sleep_for(200ms); // through socat to the near end
    ASSERT_EQ(openCom("COM6,9600,N,8,1"), 6);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(INBUFFER(), 0);
    FarEnd far(pair_.far());
    far.write("now");
    EXPECT_TRUE(eventually([] { return INBUFFER() == 3; }));
    EXPECT_EQ(readString(), "now");
}

// The device comes back locked by another program: every 100 ms the waiting
// thread tries it and notes what it met, while the program asks PORTINFO
// again and again (also run under ThreadSanitizer).
TEST_F(Reconnect, PortinfoTellsWhatTheWaitingOpensMeet) {
    RECONNECT(1);
    ASSERT_EQ(openCom("COM6,9600,N,8,1"), 6);
    loseDevice();
    pair_.start();
    const int other = open(pair_.near().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const auto end = std::chrono::steady_clock::now() + 1s;
    int toldLocked = 0;
    while (std::chrono::steady_clock::now() < end) {
        const std::string info = portInfo(6);
        if (info.find("found it locked by another program") != std::string::npos) ++toldLocked;
        EXPECT_EQ(RECONNECTSTATE(), 2);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(toldLocked, 0);
    close(other);
    EXPECT_TRUE(eventually([] { return RECONNECTSTATE() == 1; })) << "opened once let go";
    EXPECT_EQ(portInfo(6).find("locked"), std::string::npos) << portInfo(6);
}

// Each way of ending the wait, and the option off: no port comes back.
struct Ending {
    const char* name;
    void (*end)();
};

const Ending endings[] = {
    {"ReconnectingOff", [] {}},
    {"Closecom", [] { CLOSECOM(); }},
    {"ReconnectZero", [] { RECONNECT(0); }},
    {"OpencomElsewhere", [] { openCom("COM2,9600,N,8,1"); }},
};

class WaitEnded : public Reconnect, public testing::WithParamInterface<Ending> {};

TEST_P(WaitEnded, TheDeviceThatComesBackStaysClosed) {
    const bool optionOff = std::string(GetParam().name) == "ReconnectingOff";
    RECONNECT(optionOff ? 0 : 1);
    setenv("QUORLIN_COM2", "loopback", 1);
    ASSERT_EQ(openCom("COM6,9600,N,8,1"), 6);
    loseDevice();
    EXPECT_EQ(RECONNECTSTATE(), optionOff ? 0 : 2);
    sendString("perdu");
    GetParam().end();
    EXPECT_NE(RECONNECTSTATE(), 2);
    EXPECT_EQ(LINEERRORS().library_dropped, 0u) << "no port open: no counts";
    pair_.start();
    FarEnd far(pair_.far());
    std::this_thread::sleep_for(500ms);
    INBUFFER();
    sendString("x");
    EXPECT_EQ(far.read(1, 300ms), "") << "nothing went to the device";
    unsetenv("QUORLIN_COM2");
}

INSTANTIATE_TEST_SUITE_P(Ways, WaitEnded, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& p) { return p.param.name; });

} // namespace
