/*
 * Runs the Quorlin routines against COM2 mapped to a loopback, where each byte sent comes back and
 * each output line drives some inputs. The fixture opens COM2 at 9600 8N1 before every test, and
 * tests that need another speed call openCom again. After each test it resets the buffer size and
 * timeout so that one test's settings do not carry into the next. Parameterized suites check which
 * inputs each output raises, and that a break on TXD cuts only the bytes on the line while it is
 * held. Timing bounds count 10 bits per character, as 8N1 gives.
 */
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

namespace {

class Loopback : public testing::Test {
  protected:
    // ASSERT stops the test before its body if COM2 does not open; a successful opening returns
    // the port number.
    void SetUp() override { ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2); }
    void TearDown() override {
        BUFFERSIZE(0);
        TIMEOUTS(0);
    }
    // Members are built before SetUp runs, so COM2 is already mapped to the loopback when SetUp
    // opens it.
    PortMapping com2{2, "loopback"};
};

// Pairs one output routine with the inputs it should raise; inputs is the expected INPUTS() mask,
// where CTS alone gives 0x10.
struct Wiring {
    const char* output;
    void (*set)(int16_t);
    int16_t cts, dsr, dcd, ri, inputs;
    friend void PrintTo(const Wiring& c, std::ostream* os) { *os << c.output; }
};

class LoopbackWiring : public Loopback, public testing::WithParamInterface<Wiring> {};

// Raising one output must raise exactly its inputs, and lowering it must bring INPUTS back to 0;
// TXD, a break, reaches none.
TEST_P(LoopbackWiring, EachOutputReachesItsInputs) {
    const Wiring& w = GetParam();
    EXPECT_EQ(INPUTS(), 0);
    w.set(1);
    EXPECT_EQ(CTS(), w.cts);
    EXPECT_EQ(DSR(), w.dsr);
    EXPECT_EQ(DCD(), w.dcd);
    EXPECT_EQ(RI(), w.ri);
    EXPECT_EQ(INPUTS(), w.inputs);
    w.set(0);
    EXPECT_EQ(INPUTS(), 0);
}

INSTANTIATE_TEST_SUITE_P(Quorlin, LoopbackWiring,
                         testing::Values(Wiring{"RTS", RTS, 1, 0, 0, 0, 0x10},
                                         Wiring{"DTR", DTR, 0, 1, 1, 1, 0x20 | 0x40 | 0x80},
                                         Wiring{"TXD", TXD, 0, 0, 0, 0, 0}),
                         [](const auto& p) { return std::string(p.param.output); });

TEST_F(Loopback, BytesComeBackAfterTheirTimeOnTheLine) {
    const auto start = std::chrono::steady_clock::now();
    for (int code = 1; code <= 255; ++code) SENDBYTE(int16_t(code));
    // 255 characters of 10 bits at 9600 baud take 266 ms.
    EXPECT_GT(OUTBUFFER(), 100);
    const std::string back = readBytes(255, 5000);
    const auto took = std::chrono::steady_clock::now() - start;
    // The expected string is everyByte(256) without its first byte, matching the codes 1 to 255
    // sent above.
    EXPECT_EQ(back, everyByte(256).substr(1));
    // 255 × 10 × 1,000,000 / 9600 = 265,625 µs, so the bytes cannot have come back faster than the
    // line carries them.
    EXPECT_GE(took, std::chrono::microseconds(255LL * 10 * 1000000 / 9600));
    EXPECT_EQ(OUTBUFFER(), 0);
}

TEST_F(Loopback, InbufferFillsAndClearbufferEmptiesBothSides) {
    sendString("abcdef");
    EXPECT_EQ(readBytes(0, 0), "");
    TIMEOUTS(100);
    const std::string first = readString();
    EXPECT_FALSE(first.empty()) << "READSTRING waits for a first byte";
    // READSTRING may return only what had arrived so far, so the rest, 6 minus what came first, is
    // read with a wait.
    const std::string rest = readBytes(6 - first.size(), 2000);
    EXPECT_EQ(first + rest, "abcdef");

    sendString(std::string(50, 'z'));
    EXPECT_GT(OUTBUFFER(), 0);
    CLEARBUFFER();
    EXPECT_EQ(OUTBUFFER(), 0);
    EXPECT_EQ(INBUFFER(), 0);
    // An empty readString after a 60 ms wait shows that no byte sent before the clear still
    // arrives.
    TIMEOUTS(60);
    EXPECT_EQ(readString(), "") << "what was on the line is gone";
}

TEST_F(Loopback, ReadstringReturnsAtMostTheBuffersize) {
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    sendString("0123456789");
    waitForInbuffer(10);
    ASSERT_EQ(INBUFFER(), 10);
    // Caps READSTRING at four bytes, leaving 10 − 4 = 6 waiting.
    BUFFERSIZE(4);
    EXPECT_EQ(readString(), "0123");
    EXPECT_EQ(INBUFFER(), 6);
    BUFFERSIZE(0);
    EXPECT_EQ(readString(), "456789");
}

TEST_F(Loopback, NothingGetsThroughWhileTxdHoldsABreak) {
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    TXD(1);
    sendString("lost");
    // At 115200 baud the four bytes take about 0.35 ms, so 5 ms would let them cross if the break
    // passed them.
    DELAY(5);
    EXPECT_EQ(INBUFFER(), 0);
    TXD(0);
    sendString("kept");
    EXPECT_EQ(readBytes(4, 2000), "kept");
}

TEST_F(Loopback, CodesOutsideAByteSendNothing) {
    // Each of these codes lies outside 0–255 and must send nothing, so the NUL that follows is the
    // only byte that arrives.
    for (int16_t code : {int16_t(-1), int16_t(256), int16_t(-32768), int16_t(32767)})
        SENDBYTE(code);
    SENDBYTE(0);
    EXPECT_EQ(readBytes(1, 2000), std::string(1, '\0'));
    DELAY(5);
    EXPECT_EQ(INBUFFER(), 0);
}

TEST_F(Loopback, LongSendingWaitsForTheLineAndLosesNothing) {
    // At 921600 baud the 20000 bytes take about 217 ms on the line, well within the 10 s read.
    ASSERT_EQ(openCom("COM2,921600,N,8,1"), 2);
    const std::string data = everyByte(20000);
    sendString(data); // more than the transmit buffer holds
    EXPECT_EQ(readBytes(data.size(), 10000), data);
}

} // namespace

namespace {

// At 300 baud 8N1 a character is 10 bits: 33.3 ms on the line.
constexpr int64_t frameNs300 = 33'333'334;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A call made just before the break; none of them may change what crosses.
struct BeforeBreak {
    const char* name;
    void (*call)();
    friend void PrintTo(const BeforeBreak& c, std::ostream* os) { *os << c.name; }
};

class BreakOnTheLine : public Loopback, public testing::WithParamInterface<BeforeBreak> {};

TEST_P(BreakOnTheLine, LosesOnlyWhatIsOnTheLineWhileItIsHeld) {
    ASSERT_EQ(openCom("COM2,300,N,8,1"), 2);
    const std::string sent = "0123456789ABCDEFGHIJKLMNOPQRST"; // one second of line
    sendString(sent);
    const int64_t sentNs = steadyNs();
    // 4 × 33.4 ms lets about four characters cross before the break.
    DELAY(4 * 33.4);
    GetParam().call();
    const int64_t breakOnNs = steadyNs();
    // The break lasts about one frame, 33.4 ms, so it should cut roughly one character, plus at
    // most a partial one at each edge.
    TXD(1);
    DELAY(33.4);
    TXD(0);
    const int64_t breakOffNs = steadyNs();
    while (OUTBUFFER() > 0) DELAY(10);
    const std::string got = readString();

    // What came is what was sent with one run of bytes cut out.
    size_t kept = 0;
    while (kept < got.size() && got[kept] == sent[kept]) ++kept;
    ASSERT_LE(got.size(), sent.size());
    const size_t lost = sent.size() - got.size();
    // kept is the common prefix; for example, if 4 bytes came through and 1 was lost, got from
    // index 4 must equal sent from index 5.
    EXPECT_EQ(got.substr(kept), sent.substr(kept + lost)) << got;
    EXPECT_GE(int64_t(kept), (breakOnNs - sentNs) / frameNs300) << "what crossed before stays";
    EXPECT_GE(lost, 1u);
    // This allows the frames spanned by the break plus one cut at each edge: for a 33.4 ms break,
    // 1 + 2 = 3 at most.
    EXPECT_LE(int64_t(lost), (breakOffNs - breakOnNs) / frameNs300 + 2);
    EXPECT_LT(kept + lost, sent.size()) << "what goes after the break still comes";
}

INSTANTIATE_TEST_SUITE_P(Quorlin, BreakOnTheLine,
                         testing::Values(BeforeBreak{"Nothing", [] {}},
                                         BeforeBreak{"INBUFFER", [] { INBUFFER(); }},
                                         BeforeBreak{"OUTBUFFER", [] { OUTBUFFER(); }},
                                         BeforeBreak{"DTR", [] { DTR(1); }},
                                         BeforeBreak{"RTS", [] { RTS(1); }}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Loopback, ClearbufferFreesTheLineAtOnce) {
    ASSERT_EQ(openCom("COM2,300,N,8,1"), 2);
    sendString(std::string(50, 'x')); // more than 1.6 s of line
    DELAY(10);
    CLEARBUFFER();
    // At 300 baud the 50 characters take about 1.67 s, yet 'y' must arrive within three frames,
    // about 100 ms.
    SENDBYTE('y');
    DELAY(3 * 33.4);
    EXPECT_EQ(readString(), "y") << "the cleared bytes no longer hold the line";
}

} // namespace
