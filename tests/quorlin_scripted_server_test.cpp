// Servers written in the test. Those that break the protocol: OPENCOM gives 0
// or the port drops, and no call crashes or hangs. One that counts what the
// client sends while the lines are read.
#include "quorlin_calls.h"
#include "remote_servers.h"
#include "telnet_parser.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <vector>

namespace {

using namespace quorlin::telnet;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

void sendAll(int fd, const std::string& data) {
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

// The com port subnegotiations a client sent.
class ClientRequests final : public Parser::Handler {
  public:
    void onData(const char*, size_t) override {}
    void onNegotiation(uint8_t, uint8_t) override {}
    void onSubnegotiation(uint8_t option, std::string_view payload) override {
        if (option == optionComPort) requests.emplace_back(payload);
    }
    std::vector<std::string> requests;
};

// Reads from the client until it sent `count` requests, closed, or 10 s
// passed; with count 0, until it closes.
ClientRequests readRequests(int fd, size_t count) {
    ClientRequests seen;
    Parser parser;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((count == 0 || seen.requests.size() < count) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        parser.feed(chunk, size_t(n), seen);
    }
    return seen;
}

// Each request answered as a server that took it (code + 100, same value).
std::string agreeing(const std::vector<std::string>& requests) {
    std::string answers;
    for (const auto& r : requests) {
        std::string answer = r;
        answer[0] = char(answer[0] + 100);
        answers += bytes({iac, sb, optionComPort});
        appendEscaped(answer.data(), answer.size(), answers);
        answers += bytes({iac, se});
    }
    return answers;
}

// Baud, data size, parity, stop size and the modem-state mask.
constexpr size_t openingRequests = 5;

TEST(HostileServer, OpencomGivesZero) {
    struct Case {
        const char* what;
        std::function<void(int)> serve;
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
        {"never answers (the bounded wait)", [](int fd) { readRequests(fd, 0); }},
    };
    for (auto& c : cases) {
        ScriptedServer server(c.serve);
        PortMapping com2(2, server.url());
        EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0) << c.what;
        EXPECT_EQ(READBYTE(), -1) << c.what;
        EXPECT_EQ(INPUTS(), 0) << c.what;
    }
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
