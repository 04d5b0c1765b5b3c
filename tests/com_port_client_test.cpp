// The RFC 2217 client against scripted server bytes: what it offers, answers,
// asks for and understands.
#include "lines/line.h"
#include "lines/network/com_port_client.h"
#include "remote_servers.h"

#include <gtest/gtest.h>

namespace {

using namespace quorlin;
using namespace quorlin::telnet;

// Feeds server bytes to the client and returns the data left once telnet commands and
// subnegotiations are taken out; the client's replies collect in outgoing().
std::string fromServer(ComPortClient& client, const std::string& stream) {
    std::string data;
    client.receive(stream.data(), stream.size(), data);
    return data;
}

std::string subnegotiation(std::initializer_list<int> payload) {
    // Option 44 is the RFC 2217 com port option, and the payload's first byte is the command.
    return bytes({iac, sb, 44}) + bytes(payload) + bytes({iac, se});
}

// A client that has opened and been accepted, its offers taken away.
ComPortClient acceptedClient() {
    ComPortClient client;
    // The server does com port control and binary mode both ways, which the binary mode both ways
    // case shows is what gives Accepted.
    fromServer(client, bytes({iac, doOption, 44, iac, doOption, 0, iac, will, 0}));
    client.outgoing().clear();
    return client;
}

TEST(ComPortClient, OffersBinarySuppressGoAheadAndComPortControl) {
    ComPortClient client;
    // A new client has already queued its offers: WILL binary, suppress go-ahead and com port
    // control, then DO binary and suppress go-ahead.
    EXPECT_EQ(client.outgoing(), bytes({iac, will, 0, iac, will, 3, iac, will, 44, iac, doOption, 0,
                                        iac, doOption, 3}));
    EXPECT_EQ(client.acceptance(), ComPortClient::Acceptance::Waiting);
}

TEST(ComPortClient, AnswersNegotiationWithoutLooping) {
    // The looping cases show that however long the server goes on, the client sends answerLimit
    // replies in all, for a switched option as answerLimit/2 WONT and WILL pairs.
    struct Case {
        const char* what;
        std::string server, reply;
        ComPortClient::Acceptance acceptance;
    } cases[] = {
        {"accepts what we offered, silently", bytes({iac, doOption, 44, iac, will, 3}), "",
         ComPortClient::Acceptance::Accepted},
        {"refuses com port control", bytes({iac, dont, 44}), "",
         ComPortClient::Acceptance::Refused},
        {"echo is declined", bytes({iac, will, 1, iac, will, 1}),
         bytes({iac, dont, 1, iac, dont, 1}), ComPortClient::Acceptance::Waiting},
        {"an unknown option is refused", bytes({iac, doOption, 99}), bytes({iac, wont, 99}),
         ComPortClient::Acceptance::Waiting},
        {"repeated DO is not answered again", bytes({iac, doOption, 44, iac, doOption, 44}), "",
         ComPortClient::Acceptance::Accepted},
        {"turned off after being on", bytes({iac, doOption, 44, iac, dont, 44}),
         bytes({iac, wont, 44}), ComPortClient::Acceptance::Refused},
        {"a refusal of our own offer is not answered",
         bytes({iac, dont, 0, iac, wont, 0, iac, dont, 44}), "",
         ComPortClient::Acceptance::Refused},
        {"switched on and off for ever: a bounded few answers, and no binary mode",
         repeated(bytes({iac, doOption, 0, iac, dont, 0}), 1000),
         repeated(bytes({iac, wont, 0, iac, will, 0}), ComPortClient::answerLimit / 2),
         ComPortClient::Acceptance::Refused},
        {"com port control without binary mode from the server",
         bytes({iac, doOption, 44, iac, wont, 0}), "", ComPortClient::Acceptance::Refused},
        {"com port control without binary mode from us", bytes({iac, doOption, 44, iac, dont, 0}),
         "", ComPortClient::Acceptance::Refused},
        {"binary mode both ways", bytes({iac, doOption, 44, iac, doOption, 0, iac, will, 0}), "",
         ComPortClient::Acceptance::Accepted},
        {"asked for ever what we refuse: a bounded few answers",
         repeated(bytes({iac, will, 1}), 1000),
         repeated(bytes({iac, dont, 1}), ComPortClient::answerLimit),
         ComPortClient::Acceptance::Waiting},
    };
    // Each case starts fresh with the offers cleared, so outgoing() holds only the replies to the
    // server's bytes.
    for (const auto& c : cases) {
        ComPortClient client;
        client.outgoing().clear();
        fromServer(client, c.server);
        EXPECT_EQ(client.outgoing(), c.reply) << c.what;
        EXPECT_EQ(client.acceptance(), c.acceptance) << c.what;
    }
}

TEST(ComPortClient, AsksForEachSettingAndChecksEachAnswer) {
    ComPortClient client = acceptedClient();
    // 0x0001C2FF holds an IAC, doubled inside the subnegotiation.
    client.requestSettings({2, 0x0001C2FF, Parity::Mark, 5, StopBits::OneAndHalf});
    // Per RFC 2217, baud (1), data size (2), parity (3) and stop size (4) go out in that order,
    // then the modem-state mask (11); the baud is four bytes big-endian, 0, 1, 0xC2, 0xFF, with
    // the 0xFF doubled.
    EXPECT_EQ(client.outgoing(), subnegotiation({1, 0, 1, 0xC2, iac, iac}) +
                                     subnegotiation({2, 5}) + subnegotiation({3, 4}) +
                                     subnegotiation({4, 3}) + subnegotiation({11, 0xF0}));
    // The server answers each command with its number plus 100, echoing the value.
    const std::string answers = subnegotiation({101, 0, 1, 0xC2, iac, iac}) +
                                subnegotiation({102, 5}) + subnegotiation({103, 4});
    fromServer(client, answers);
    EXPECT_FALSE(client.settingsAnswered());
    // Settings count as answered only once all four answers have arrived; the mask needs no
    // answer.
    fromServer(client, subnegotiation({104, 3}));
    EXPECT_TRUE(client.settingsAnswered());
    EXPECT_TRUE(client.settingsAccepted());

    // A server that answers with a value of its own refuses the setting.
    ComPortClient refused = acceptedClient();
    refused.requestSettings({2, 9600, Parity::None, 8, StopBits::One});
    // Only the data size differs, 7 for the 8 asked, and that alone makes settingsAccepted false.
    fromServer(refused, subnegotiation({101, 0, 0, 0x25, 0x80}) + subnegotiation({102, 7}) +
                            subnegotiation({103, 1}) + subnegotiation({104, 1}));
    EXPECT_TRUE(refused.settingsAnswered());
    EXPECT_FALSE(refused.settingsAccepted());
}

TEST(ComPortClient, ModemStateComesFromTheLastNotification) {
    ComPortClient client = acceptedClient();
    EXPECT_EQ(client.modemBits(), 0);
    // Data on both sides of a subnegotiation passes through joined; the low four bits of 0x3F do
    // not show in modemBits.
    EXPECT_EQ(fromServer(client, "a" + subnegotiation({107, 0x30 | 0x0F}) + "b"), "ab");
    EXPECT_EQ(client.modemBits(), ModemBits::cts | ModemBits::dsr);
    fromServer(client, subnegotiation({107, 0xC0}));
    EXPECT_EQ(client.modemBits(), ModemBits::ri | ModemBits::dcd);
    // Malformed notifications change nothing.
    fromServer(client, subnegotiation({107}) + subnegotiation({107, 0x10, 0x10}));
    EXPECT_EQ(client.modemBits(), ModemBits::ri | ModemBits::dcd);
}

TEST(ComPortClient, ControlsAndPurgeAndData) {
    ComPortClient client = acceptedClient();
    client.setControl(ComPortClient::Control::DtrOn);
    client.setControl(ComPortClient::Control::BreakOff);
    client.purge();
    client.send("\xff!", 2);
    // DtrOn and BreakOff both go out as command 5 with their own values, purge as command 12, and
    // the data's 0xFF is doubled so that it stays data.
    EXPECT_EQ(client.outgoing(), subnegotiation({5, 8}) + subnegotiation({5, 6}) +
                                     subnegotiation({12, 3}) + bytes({iac, iac, '!'}));
}

} // namespace
