// quorlin-check: its patterns, its comparison of what came back with what was
// sent, and the program on the loopback plug and on pseudo-terminal pairs
// whose far end echoes with faults placed where the test says.
#include "check_report.h"
#include "command_output.h"
#include "line_check.h"
#include "prbs.h"
#include "quorlin_calls.h"
#include "remote_servers.h"
#include "serial_peer.h"
#include "steady_clock.h"
#include "stream_comparison.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace {

using quorlin::Prbs;
using quorlin::StreamComparison;

// Prbs(7, 8) repeats its bits every 127, and since 8 and 127 share no factor, 127 characters (1016
// bits, eight bit periods) is the first length at which a character boundary meets the start of
// the bit period again.
TEST(Prbs, RepeatsAfterItsPeriodAndFillsTheDataBitsOnly) {
    // 127 bits: with 8-bit characters the characters repeat every 127.
    Prbs seven(7, 8);
    const std::string twice = seven.next(254);
    EXPECT_EQ(twice.substr(0, 127), twice.substr(127));
    // A shift of one must differ, so the output is neither constant nor of a shorter period that
    // would also pass the check above.
    EXPECT_NE(twice.substr(0, 126), twice.substr(1, 126));
    Prbs five(15, 5);
    // 0xE0 covers bits 5 to 7; with five data bits only the low five may ever be set.
    for (const char c : five.next(1000)) EXPECT_EQ(uint8_t(c) & 0xE0, 0);
    Prbs fifteen(15, 8);
    const std::string long15 = fifteen.next(40000);
    // 32767 is 2^15 - 1, again prime to 8, so the characters repeat at exactly that distance;
    // 40000 characters reach past it by enough for a 100-character look.
    EXPECT_EQ(long15.substr(0, 100), long15.substr(32767, 100)) << "2^15 - 1 characters";
}

// A change made to the sent stream on its way back.
struct Damage {
    const char* name;
    // 'f' flips bit `value` of the character at `offset`, 'd' drops `value` characters starting
    // with it, 'a' puts `value` bytes of 0x55 in front of it; offsets count in the sent stream.
    std::vector<std::tuple<char, size_t, int>> changes; // flip/drop/add, offset, bit or count
    size_t cutAtEnd;                                    // characters that never come
    // The counts the comparison must report for this damage.
    uint64_t bitErrors, lost, added, neverCame, lostUnplaced;
};

// In AllOfThem the flips at 50 and 1500 give 2 bit errors, the drop of 2 at 300 gives 2 lost and
// the single add at 1200 gives 1 added; a cut end counts as never came rather than lost, and the
// 5000-character block is lost without a place for any of it.
const Damage damages[] = {
    {"Clean", {}, 0, 0, 0, 0, 0, 0},
    {"OneBitFlipped", {{'f', 100, 3}}, 0, 1, 0, 0, 0, 0},
    {"OneLost", {{'d', 500, 1}}, 0, 0, 1, 0, 0, 0},
    {"ThreeLostThenTwoAdded", {{'d', 500, 3}, {'a', 900, 2}}, 0, 0, 3, 2, 0, 0},
    {"TwoFlipsInOneCharacter", {{'f', 100, 0}, {'f', 100, 7}}, 0, 2, 0, 0, 0, 0},
    {"AllOfThem", {{'f', 50, 1}, {'d', 300, 2}, {'a', 1200, 1}, {'f', 1500, 6}}, 0, 2, 2, 1, 0, 0},
    {"TheEndNeverCame", {}, 40, 0, 0, 0, 40, 0},
    {"ALongBlockLost", {{'d', 2000, 5000}}, 0, 0, 5000, 0, 0, 5000},
};

class Comparison : public testing::TestWithParam<Damage> {};

TEST_P(Comparison, CountsAndPlacesEachFault) {
    // 12000 characters stay within one 32767-character period, so no stretch of the sent stream
    // repeats within the run.
    const std::string sent = Prbs(15, 8).next(12000);
    std::string back;
    size_t drop = 0;
    // The last cutAtEnd characters of the sent stream are never echoed at all.
    for (size_t i = 0; i < sent.size() - GetParam().cutAtEnd; ++i) {
        char c = sent[i];
        for (const auto& [kind, offset, value] : GetParam().changes) {
            if (offset != i) continue;
            // Two flips at one offset both apply, so TwoFlipsInOneCharacter changes bits 0 and 7
            // of the same character and expects 2 bit errors.
            if (kind == 'f') c = char(c ^ (1 << value));
            // The counter drops this character and the value - 1 after it: a drop of 3 at 500
            // removes 500, 501 and 502.
            if (kind == 'd') drop = size_t(value);
            // Added bytes go in before the character at the offset, which still follows unless it
            // is dropped.
            if (kind == 'a') back += std::string(size_t(value), '\x55');
        }
        // A drop takes precedence over a flip at the same offset: the dropped character is never
        // appended.
        if (drop > 0) {
            --drop;
            continue;
        }
        back += c;
    }
    StreamComparison comparison(8);
    comparison.sent(sent);
    // A fixed seed gives the same split every run; chunks of 1 to 300 bytes make the comparison
    // carry its state across arbitrary boundaries, with each chunk's offset in the received stream
    // passed along.
    std::mt19937 random(7);
    for (size_t at = 0; at < back.size();) {
        const size_t size = std::min(back.size() - at, size_t(random() % 300 + 1));
        comparison.received(std::string_view(back).substr(at, size), int64_t(at));
        at += size;
    }
    // The counts are read only after finish(), once nothing more can arrive.
    comparison.finish();
    const StreamComparison::Counts& c = comparison.counts();
    EXPECT_EQ(c.bitErrors, GetParam().bitErrors);
    EXPECT_EQ(c.lost, GetParam().lost);
    EXPECT_EQ(c.added, GetParam().added);
    EXPECT_EQ(c.neverCame, GetParam().neverCame);
    EXPECT_EQ(c.lostUnplaced, GetParam().lostUnplaced);
    // Clean and TheEndNeverCame list no changes, so no first fault is checked for them; otherwise
    // it must sit at the first listed change's offset.
    if (!GetParam().changes.empty()) {
        ASSERT_TRUE(c.first);
        EXPECT_EQ(c.first->offset, std::get<1>(GetParam().changes.front()));
    }
}

// The table's names become the test names, such as
// Damages/Comparison.CountsAndPlacesEachFault/OneLost.
INSTANTIATE_TEST_SUITE_P(Damages, Comparison, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& p) { return p.param.name; });

// An echo whose driver marks some characters in error as a UART does without
// PARMRK: the character read as 0 and the driver's count raised. The
// emulated UARTs and adapters never make these faults.
class DriverFaultsEcho final : public quorlin::Line {
  public:
    // Faults are keyed by the index of the byte in everything ever written, not per call.
    explicit DriverFaultsEcho(std::map<uint64_t, quorlin::ReceiveError> faults)
        : faults_(std::move(faults)) {}

    // Only what the queue accepts leaves echoed_; the rest waits for the next call.
    bool receive(quorlin::ByteQueue& into) override {
        const size_t taken = into.append(echoed_.data(), echoed_.size());
        echoed_.erase(0, taken);
        return true;
    }
    long writeSome(const char* data, size_t size) override {
        // count_ runs on across calls, so a fault at 7000 hits the 7001st byte written whatever
        // the write sizes were.
        for (size_t i = 0; i < size; ++i, ++count_) {
            const auto fault = faults_.find(count_);
            if (fault == faults_.end()) {
                echoed_ += data[i];
                continue;
            }
            // The character in error comes back as 0 in its place and raises the matching driver
            // count, so nothing is lost or added.
            echoed_ += '\0';
            ++(fault->second == quorlin::ReceiveError::framing ? counts_.framing : counts_.parity);
        }
        return long(size);
    }
    bool waitWritable(int64_t) override { return true; }
    // It sleeps to the deadline only while there is nothing to hand back, and reports readable
    // either way.
    bool waitReadable(int64_t deadlineNs) override {
        if (echoed_.empty()) steady::waitUntilNs(deadlineNs, 0);
        return true;
    }
    long pendingOutput() override { return 0; }
    bool discard() override { return true; }
    bool setBreak(bool) override { return true; }
    bool setOutput(int, bool) override { return true; }
    int modemBits() override { return 0; }
    bool hasModemLines() const override { return false; }
    quorlin::LineErrorCounts errors() override { return counts_; }

  private:
    std::map<uint64_t, quorlin::ReceiveError> faults_;
    std::string echoed_;
    uint64_t count_ = 0;
    quorlin::LineErrorCounts counts_;
};

// Framing and parity errors: each character's bits counted, the driver's
// counts over the run reported in words and in JSON, the run not clean.
TEST(LineCheck, DriverFramingAndParityErrorsAreCountedAndReported) {
    using quorlin::ReceiveError;
    // Only portA is set, so the check runs one way, out and back on that line, as the single
    // direction asserted below shows.
    quorlin::CheckRequest request;
    request.portA = 5;
    request.settings = *quorlin::parseLineSettings("COM5,115200,E,8,1");
    request.bytes = 20000;
    // Two of the faults are adjacent, at 7000 and 7001.
    const std::map<uint64_t, ReceiveError> faults = {{1000, ReceiveError::parity},
                                                     {7000, ReceiveError::framing},
                                                     {7001, ReceiveError::framing},
                                                     {15000, ReceiveError::parity}};
    uint64_t flippedBits = 0;
    {
        quorlin::Prbs pattern(15, 8);
        const std::string sent = pattern.next(20000);
        // A character read as 0 differs from the sent one in each of its set bits, so the expected
        // bit errors are the popcounts of the pattern's characters at the faulted offsets,
        // regenerated from the same Prbs(15, 8).
        for (const auto& [at, kind] : faults) flippedBits += std::popcount(uint8_t(sent[at]));
    }
    const std::unique_ptr<quorlin::LineCheck> run =
        quorlin::LineCheck::onLines(request, std::make_unique<DriverFaultsEcho>(faults));
    // Never set: the run ends when its 20000 bytes are done.
    const std::atomic<bool> stop{false};
    const quorlin::CheckReport report = run->run(stop);
    ASSERT_EQ(report.directions.size(), 1u);
    const quorlin::DirectionReport& way = report.directions[0];
    EXPECT_EQ(way.counts.received, 20000u);
    EXPECT_EQ(way.counts.lost + way.counts.added, 0u) << "a character in error is not a loss";
    EXPECT_EQ(way.counts.erroredCharacters, faults.size());
    EXPECT_EQ(way.counts.bitErrors, flippedBits);
    EXPECT_EQ(way.driver.framing, 2u);
    EXPECT_EQ(way.driver.parity, 2u);
    EXPECT_FALSE(report.clean());
    const CheckDescription what{"115200,E,8,1", 15};
    const std::string text = reportText(report, what);
    // The French text lists framing as "trames" and parity as "parité".
    EXPECT_NE(text.find("trames 2, parité 2"), std::string::npos) << text;
    const std::string json = reportJson(report, what);
    EXPECT_NE(json.find("\"framing\":2,\"parity\":2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"clean\":false"), std::string::npos) << json;
}

// CHECK_PROGRAM names the built program; the arguments are appended after a space.
CommandRun check(const std::string& arguments) {
    return runCommand(std::string(CHECK_PROGRAM) + " " + arguments);
}

// The loopback plug carries every bit at its rate, and its lines.
TEST(CheckProgram, TheLoopbackPlugIsCleanAtItsRate) {
    // COM2 is mapped to the loopback plug for as long as `plug` lives.
    const PortMapping plug(2, "loopback");
    for (const char* baud : {"9600", "115200"}) {
        const CommandRun run =
            check(std::string("COM2 --seconds 1 --lines --latency 5 --settings ") + baud +
                  ",N,8,1 --json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\"clean\":true"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"bit_errors\":0"), std::string::npos) << run.output;
        // No part of the JSON, including the line and latency checks asked for, may report a
        // failure.
        EXPECT_EQ(run.output.find("\"passed\":false"), std::string::npos) << run.output;
    }
}

// A sweep checks each rate in turn, a report each, at that rate.
TEST(CheckProgram, ASweepChecksEachRate) {
    const PortMapping plug(2, "loopback");
    // The sweep's rates replace the 19200 of --settings, while parity, data and stop bits (E,7,2)
    // are kept.
    const CommandRun run = check("COM2 --bytes 2000 --sweep 9600,115200 --settings 19200,E,7,2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("COM2 → COM2 à 9600,E,7,2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("COM2 → COM2 à 115200,E,7,2"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("19200"), std::string::npos) << run.output;
}

// A far end that flips, drops and adds at known places: each counted exactly.
TEST(CheckProgram, FaultsOfAnEchoAreCountedExactly) {
    PtyPair pair;
    const PortMapping port(9, pair.near());
    // Flip bit 3 at 1000, drop 1 at 5000 and 3 at 8000, add 2 at 12000: 1 bit error, 4 lost and 2
    // added.
    ChildProcess echo({"/usr/bin/python3", FAULTY_ECHO, pair.far(), "flip:1000:3", "drop:5000:1",
                       "drop:8000:3", "add:12000:2"});
    ASSERT_TRUE(echo.waitForLine("ready", 10000));
    const CommandRun run = check("COM9 --bytes 20000 --settings 115200,N,8,1 --json");
    // Status 1 is a run that completed with faults; 0 is clean and 2 is one that could not run.
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* count :
         {"\"bit_errors\":1,", "\"lost\":4,", "\"added\":2,",
          "\"first_fault\":{\"kind\":\"bit_errors\",\"offset\":1000}", "\"line_ratio\":null"})
        EXPECT_NE(run.output.find(count), std::string::npos) << count << " in " << run.output;
}

// Two ports wired to each other: both ways at once.
TEST(CheckProgram, TwoPortsWiredTogetherAreCheckedBothWays) {
    PtyPair a, b;
    const PortMapping portA(7, a.near()), portB(8, b.near());
    ChildProcess wire(
        {"/usr/bin/socat", "file:" + a.far() + ",raw,echo=0", "file:" + b.far() + ",raw,echo=0"});
    const CommandRun run = check("COM7 COM8 --bytes 20000 --settings 115200,N,8,1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("COM7 → COM8"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("COM8 → COM7"), std::string::npos) << run.output;
}

// A network port: ser2net in front of a pair whose far end echoes.
TEST(CheckProgram, APortOnSer2netOverRfc2217RunsClean) {
    PtyPair pair;
    ChildProcess echo({"/usr/bin/python3", FAULTY_ECHO, pair.far()});
    ASSERT_TRUE(echo.waitForLine("ready", 10000));
    Ser2net server(pair.near());
    const PortMapping port(9, server.rfc2217());
    // The check reaches the pair's near end through ser2net over RFC 2217, with a latency of 20
    // given.
    const CommandRun run = check("COM9 --bytes 20000 --settings 115200,N,8,1 --latency 20");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("octets envoyés 20000, revenus 20000"), std::string::npos)
        << run.output;
}

// The far end dies mid-run: what never came back is counted, and it ends.
TEST(CheckProgram, AFarEndThatDiesMidRunEndsItWithTheCountsSoFar) {
    PtyPair pair;
    const PortMapping port(9, pair.near());
    // Held by a pointer so the other thread can destroy it 700 ms into the run, removing the echo
    // while the check is under way.
    auto echo = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", FAULTY_ECHO, pair.far()});
    ASSERT_TRUE(echo->waitForLine("ready", 10000));
    std::thread killer([&echo] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        echo.reset();
    });
    // Asked for 30 s; the run is expected to end on its own once nothing comes back, with status
    // 1.
    const CommandRun run = check("COM9 --seconds 30 --settings 9600,N,8,1");
    killer.join();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("jamais revenus"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("plus rien n'est revenu"), std::string::npos) << run.output;
}

TEST(CheckProgram, WhatCannotRunSaysWhyWithStatus2) {
    PtyPair silent;
    const PortMapping quiet(9, silent.near());
    // COM10 is mapped to an empty path, which the program reports as no port of that number.
    const PortMapping none(10, "");
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"COM9 --seconds 5", "COM9 : rien n'est revenu"},
        {"COM10", "COM10 : aucun port de ce numéro"},
        {"COM9 --settings 9600,X,8,1", "réglages illisibles : 9600,X,8,1"},
        {"COM9 --prbs 9", "--prbs : valeur illisible"},
        {"COM9 COM9", "le même port deux fois"},
    };
    // The peer holds the near end until it is killed, so the first check meets a port it cannot
    // open.
    PeerProcess holder({"hold", silent.near(), "20"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    const CommandRun busy = check("COM9");
    EXPECT_EQ(busy.status, 2) << busy.output;
    EXPECT_NE(busy.output.find("ne s'ouvre pas : held by process"), std::string::npos)
        << busy.output;
    // Killed and waited for before the cases, so COM9 opens again; with no one at the far end, the
    // first case then gets nothing back.
    holder.signal(SIGKILL);
    holder.wait(5000);
    for (const auto& c : cases) {
        const CommandRun run = check(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    }
}

} // namespace
