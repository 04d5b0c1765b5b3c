// The Telnet stream taken apart: data, negotiation, subnegotiation, and
// whatever a broken server sends after IAC.
#include "lines/network/telnet_parser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace quorlin::telnet;

// Every call written down as text, so that a case is one line.
class Transcript final : public Parser::Handler {
  public:
    // Appends, so data split over several calls comes out joined.
    void onData(const char* bytes, size_t size) override { data.append(bytes, size); }
    void onNegotiation(uint8_t verb, uint8_t option) override {
        // For example, IAC WILL 44 becomes "N251,44;".
        events += "N" + std::to_string(verb) + "," + std::to_string(option) + ";";
    }
    void onSubnegotiation(uint8_t option, std::string_view payload) override {
        events += "S" + std::to_string(option) + ":" + std::string(payload) + ";";
    }
    std::string data, events;
};

// Builds a byte string from ints, so protocol constants and raw values mix in one list.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

Transcript parseWhole(const std::string& stream) {
    Transcript t;
    Parser parser;
    parser.feed(stream.data(), stream.size(), t);
    return t;
}

// The 512 bytes hold 0xFF twice; each is doubled by escaping, making the escaped stream exactly
// two bytes longer.
TEST(TelnetParser, EveryByteSurvivesEscapingAndAnySplit) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    all += all;
    std::string escaped;
    appendEscaped(all.data(), all.size(), escaped);
    EXPECT_EQ(escaped.size(), all.size() + 2);
    EXPECT_EQ(parseWhole(escaped).data, all);
    // The same bytes one at a time: nothing depends on where a read ends.
    Transcript t;
    Parser parser;
    // One byte per feed call forces every parser state to carry over between calls.
    for (char c : escaped) parser.feed(&c, 1, t);
    EXPECT_EQ(t.data, all);
}

TEST(TelnetParser, CommandsAmongData) {
    struct Case {
        const char* what;
        std::string stream, data, events;
    } cases[] = {
        {"negotiation", "a" + bytes({iac, will, 44}) + "b", "ab", "N251,44;"},
        {"subnegotiation", bytes({iac, sb, 44, 107, 0x30, iac, se}) + "x", "x", "S44:k0;"},
        {"IAC doubled inside a subnegotiation", bytes({iac, sb, 44, 101, 0, iac, iac, 1, iac, se}),
         "", std::string("S44:e\0\xff\x01;", 9)},
        {"commands without option", bytes({iac, 241, iac, 249, iac, 246}) + "z", "z", ""},
        {"stray SE", bytes({iac, se}) + "q", "q", ""},
        {"garbage after IAC", bytes({iac, 7}) + "q", "q", ""},
        {"IAC then a data byte", bytes({iac, 'A', 'B'}), "B", ""},
        {"subnegotiation cut by a command", bytes({iac, sb, 44, 1, 2, iac, will, 3}) + "d", "d",
         "N251,3;"},
    };
    for (const auto& c : cases) {
        const Transcript t = parseWhole(c.stream);
        EXPECT_EQ(t.data, c.data) << c.what;
        EXPECT_EQ(t.events, std::string(c.events)) << c.what;
    }
}

// A payload ten times maxPayload is discarded entirely, yet the parser resynchronises at IAC SE
// and still reports the later data and the short subnegotiation.
TEST(TelnetParser, OverlongSubnegotiationIsDroppedAndTheStreamGoesOn) {
    std::string stream = bytes({iac, sb, 44, 107});
    stream += std::string(10 * Parser::maxPayload, 'x');
    stream += bytes({iac, se}) + "after" + bytes({iac, sb, 44, 107, 1, iac, se});
    const Transcript t = parseWhole(stream);
    EXPECT_EQ(t.data, "after");
    EXPECT_EQ(t.events, "S44:k\x01;");
}

} // namespace
