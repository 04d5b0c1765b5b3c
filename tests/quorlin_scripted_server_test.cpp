// Servers written in the test. Those that break the protocol: OPENCOM gives 0
// or the port drops, and no call crashes, hangs or spins, whatever the server
// floods us with. One that counts what the client sends while the lines are
// read.
#include "lines/network/telnet_parser.h"
#include "process_time.h"
#include "quorlin_calls.h"
#include "remote_servers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace quorlin::telnet;

// Line data without IAC, so that it arrives as sent.
std::string lineData(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = char(i % 251);
    return data;
}

// The client's answers to a server that keeps switching options.
std::atomic<size_t> answeredBytes{0};

TEST(HostileServer, OpencomGivesZero) {
    struct Case {
        const char* what;
        std::function<void(int)> serve;
        // Sends nothing while OPENCOM waits: the wait must sleep.
        bool quiet = false;
    } cases[] = {
        {"refuses com port control",
         [](int fd) {
             sendAll(fd, bytes({iac, dont, optionComPort}));
             readRequests(fd, 0);
         }},
        {"answers the baud rate with another",
         [](int fd) {
             sendAll(fd, bytes({iac, doOption, optionComPort}));
             auto requests = readRequests(fd, openingRequests).requests;
             if (!requests.empty()) requests[0] = bytes({1, 0, 0, 0x4b, 0});
             sendAll(fd, agreeing(requests));
             readRequests(fd, 0);
         }},
        {"closes during negotiation",
         [](int fd) {
             sendAll(fd, bytes({iac, doOption, optionComPort}));
             readRequests(fd, 2);
         }},
        {"sends garbage, never a whole answer",
         [](int fd) {
             std::mt19937 random(2217);
             std::string garbage = bytes({iac, doOption, optionComPort});
             for (int i = 0; i < 65536; ++i)
                 garbage += char(random() % 4 == 0 ? iac : random() % 256);
             sendAll(fd, garbage);
             readRequests(fd, 0);
         }},
        {"never answers (the bounded wait)", [](int fd) { readRequests(fd, 0); }, true},
        {"floods NOPs before answering", [](int fd) { flood(fd, telnetNops(8192)); }},
        {"starts a subnegotiation and never ends it",
         [](int fd) {
             sendAll(fd, bytes({iac, doOption, optionComPort, iac, sb, optionComPort, 101}));
             flood(fd, std::string(16384, '\x25'));
         }},
        {"switches options on and off in a loop",
         [](int fd) {
             flood(fd,
                   repeated(bytes({iac, doOption, optionBinary, iac, dont, optionBinary, iac, will,
                                   optionBinary, iac, wont, optionBinary, iac, doOption,
                                   optionComPort, iac, dont, optionComPort}),
                            1024),
                   &answeredBytes);
         }},
    };
    for (auto& c : cases) {
        answeredBytes = 0;
        {
            ScriptedServer server(c.serve);
            PortMapping com2(2, server.url());
            const StepTime opening = timeOf([] { EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0); });
            EXPECT_EQ(READBYTE(), -1) << c.what;
            EXPECT_EQ(INPUTS(), 0) << c.what;
            if (c.quiet) {
                EXPECT_LT(opening.cpuS, opening.wallS / 10) << c.what;
            }
        }
        // Our opening offers and requests, then a bounded few answers per
        // option, however long the server goes on.
        EXPECT_LT(answeredBytes, 1024u) << c.what;
    }
}

// Each server takes the port as asked, then misbehaves; every call keeps its
// limit and the port drops only once everything received has been read.
TEST(HostileServer, NopFloodAfterOpeningHoldsNoCall) {
    ScriptedServer server([](int fd) {
        agreeToOpen(fd);
        sendAll(fd, "x");
        flood(fd, telnetNops(8192));
    });
    PortMapping com2(2, server.url());
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    EXPECT_EQ(readBytes(1, 10000), "x");
    // Each returns after a bounded piece of the flood, however long it goes
    // on: the calls of one second of a receiving window take far less than a
    // second (reading until the socket is empty took half a minute).
    const StepTime calls = timeOf([] {
        for (int i = 0; i < 250; ++i) {
            EXPECT_EQ(READBYTE(), -1);
            EXPECT_EQ(INBUFFER(), 0);
            EXPECT_EQ(readString(), "");
            EXPECT_EQ(CTS(), 0);
        }
    });
    EXPECT_LT(calls.wallS, 10.0);
}

// A server that sends, ends its sending (a half-close) and keeps reading gets
// everything sent after; once it closes altogether, what cannot go is counted
// as dropped, never taken for sent.
class HalfClosingServer : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Schemes, HalfClosingServer, testing::Values("rfc2217", "tcp"),
                         [](const auto& p) { return std::string(p.param); });

TEST_P(HalfClosingServer, GetsWhatIsSentAfterAndCountsWhatCannotGo) {
    const bool telnet = std::string(GetParam()) == "rfc2217";
    const std::string data = lineData(40000);
    const std::string after = std::string(10, 'A') + std::string(1 << 20, 'a') +
                              std::string(1000, '\xff') + "28 bytes after the half-close";
    std::atomic<bool> ended{false}, closed{false};
    std::string got;
    ScriptedServer server([&](int fd) {
        if (telnet) {
            agreeToOpen(fd);
            sendAll(fd, bytes({iac, sb, optionComPort, 107, 0x10, iac, se}));
        }
        sendAll(fd, data);
        shutdown(fd, SHUT_WR);
        ended = true;
        got = readLineData(fd, telnet, after.size());
        closed = true;
    });
    PortMapping com2(2, server.url(GetParam()));
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    while (!ended) DELAY(1);
    EXPECT_TRUE(readBytes(data.size(), 10000) == data) << "what came before the end is kept";
    EXPECT_EQ(READBYTE(), -1);
    EXPECT_EQ(CTS(), 0) << "a server that ended its sending drives no line";
    for (int i = 0; i < 10; ++i) SENDBYTE(0x41);
    sendString(after.substr(10));
    DTR(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed && std::chrono::steady_clock::now() < deadline) DELAY(1);
    EXPECT_TRUE(got == after) << got.size() << " of " << after.size() << " bytes arrived";
    EXPECT_EQ(LINEERRORS().library_dropped, 0u);
    // Gone altogether: the first send may still be taken by the socket; the
    // reset that answers it makes the next ones fail. A Telnet server is
    // found gone sooner, by a command sent when its sending ended.
    uint32_t dropped = 0;
    for (int i = 0; i < 100 && dropped == 0; ++i) {
        sendString("lost");
        dropped = LINEERRORS().library_dropped;
        DELAY(10);
    }
    if (!telnet) {
        EXPECT_EQ(dropped, 4u) << "one send counted, then the port is gone";
    }
    sendString("nobody");
    EXPECT_EQ(LINEERRORS().library_dropped, 0u) << "the port is gone";
    EXPECT_EQ(OUTBUFFER(), 0);
    EXPECT_EQ(READBYTE(), -1);
}

TEST(HostileServer, StopsReadingWhileWeSend) {
    const std::string during = lineData(32768);
    std::atomic<bool> finished{false};
    ScriptedServer server([&during, &finished](int fd) {
        agreeToOpen(fd);
        // Never reads again; sends a little now and then.
        for (size_t at = 0; at < during.size(); at += 4096) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sendAll(fd, during.substr(at, 4096));
        }
        // The client's close stays queued behind what it sent, never read.
        while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    PortMapping com2(2, server.url());
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    // Doubled on the wire: far more than both sockets can hold.
    const StepTime sending = timeOf([] { sendString(std::string(16 << 20, '\xff')); });
    EXPECT_LT(sending.cpuS, sending.wallS / 10) << "the stuck send sleeps";
    EXPECT_TRUE(readBytes(during.size(), 10000) == during) << "reception went on meanwhile";
    finished = true;
}

TEST(HostileServer, NobodyListening) {
    PortMapping com2(2, "rfc2217://127.0.0.1:" + std::to_string(freeTcpPort()));
    EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0);
}

TEST(HostileServer, GarbageAmongAnswersIsSkippedAndAClosedConnectionDropsThePort) {
    ScriptedServer server([](int fd) {
        const std::string overlong = bytes({iac, sb, optionComPort, 107}) +
                                     std::string(Parser::maxPayload * 2, '\x30') + bytes({iac, se});
        sendAll(fd, bytes({iac, 7, iac, iac, iac, 241, iac, se, iac, will, 200}) + overlong +
                        bytes({iac, doOption, optionComPort}));
        sendAll(fd, agreeing(readRequests(fd, openingRequests).requests));
        sendAll(fd, "ok" + bytes({iac, iac, iac, sb, optionComPort, 107, 0x10, iac, se}));
        // The client's DTR, then the server goes.
        readRequests(fd, 1);
    });
    PortMapping com2(2, server.url());
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    EXPECT_EQ(readBytes(4, 10000), "\xffok\xff");
    EXPECT_EQ(CTS(), 1);
    DTR(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CTS() == 1 && std::chrono::steady_clock::now() < deadline) DELAY(1);
    EXPECT_EQ(INPUTS(), 0) << "the port dropped";
    sendString("nobody");
    EXPECT_EQ(OUTBUFFER(), 0);
    EXPECT_EQ(READBYTE(), -1);
}

// The panel reads the lines 1000 times a second: they come from the last
// notification, and a repeated output state is not sent again.
TEST(ScriptedServer, ReadingTheLinesSendsNothing) {
    std::atomic<int> requestsAfterOpening{-1};
    ScriptedServer server([&requestsAfterOpening](int fd) {
        sendAll(fd, bytes({iac, doOption, optionComPort}));
        sendAll(fd, agreeing(readRequests(fd, openingRequests).requests));
        sendAll(fd, bytes({iac, sb, optionComPort, 107, 0x10 | 0x80, iac, se}));
        requestsAfterOpening = int(readRequests(fd, 0).requests.size());
    });
    {
        PortMapping com2(2, server.url());
        ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (INPUTS() != (0x10 | 0x80) && std::chrono::steady_clock::now() < deadline) DELAY(1);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(CTS() + DSR() + DCD() + RI(), 2);
            DTR(1);
        }
    }
    while (requestsAfterOpening < 0) DELAY(1);
    EXPECT_EQ(requestsAfterOpening, 1) << "DTR once";
}

} // namespace
