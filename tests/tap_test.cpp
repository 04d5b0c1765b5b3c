// quorlin-tap on two pseudo-terminal pairs, one for each wire of a tapped
// link, with python3-serial playing the two devices on their far ends; its
// records read by tshark. And how it cuts a link's bytes into frames.
#include "command_output.h"
#include "frame_cutter.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quorlin::FrameCutter;

constexpr int64_t ms = 1'000'000;

// What a cutter with `gapNs` makes of chunks (direction, bytes, at ms), ticked
// at the end: "A:bytes@first" for each packet.
struct Cutting {
    const char* name;
    int64_t gapNs;
    std::vector<std::tuple<int, std::string, int64_t>> chunks;
    int64_t tickMs;
    std::vector<std::string> packets;
};

const Cutting cuttings[] = {
    {"QuietGapsEndFrames",
     2 * ms,
     {{0, "req", 0}, {0, "uest", 1}, {1, "ans", 8}, {1, "wer", 9}, {0, "next", 20}},
     30,
     {"A:request@0", "B:answer@8", "A:next@20"}},
    {"NoGapKeepsChunks", 0, {{0, "ab", 0}, {0, "cd", 0}}, 1, {"A:ab@0", "A:cd@0"}},
    {"AStreamNeverQuietIsCutEvery50Ms",
     40 * ms,
     {{0, "a", 0}, {0, "b", 30}, {0, "c", 60}, {0, "d", 90}},
     200,
     {"A:ab@0", "A:cd@60"}},
    // B's frame ends first but began later: A's comes out first.
    {"PacketsComeInTheOrderOfTheirFirstBytes",
     5 * ms,
     {{0, "long", 0}, {1, "short", 1}, {0, "er", 3}},
     20,
     {"A:longer@0", "B:short@1"}},
    {"UnfinishedFramesWaitForTheirGap", 5 * ms, {{0, "x", 0}, {1, "y", 1}}, 3, {}},
};

class FrameCutting : public testing::TestWithParam<Cutting> {};

TEST_P(FrameCutting, CutsAsALinksFramesAre) {
    std::vector<std::string> out;
    FrameCutter cutter(GetParam().gapNs, [&out](FrameCutter::Packet&& p) {
        out.push_back(std::string(p.direction == 0 ? "A:" : "B:") + p.bytes + "@" +
                      std::to_string(p.firstNs / ms));
    });
    for (const auto& [direction, bytes, atMs] : GetParam().chunks)
        cutter.add(direction, bytes, atMs * ms);
    cutter.tick(GetParam().tickMs * ms);
    EXPECT_EQ(out, GetParam().packets);
}

INSTANTIATE_TEST_SUITE_P(Cuttings, FrameCutting, testing::ValuesIn(cuttings),
                         [](const testing::TestParamInfo<Cutting>& p) { return p.param.name; });

TEST(FrameCutter, CutsAt4096Bytes) {
    std::vector<size_t> sizes;
    FrameCutter cutter(5 * ms,
                       [&sizes](FrameCutter::Packet&& p) { sizes.push_back(p.bytes.size()); });
    cutter.add(0, std::string(5000, 'x'), 0);
    cutter.flush();
    EXPECT_EQ(sizes, (std::vector<size_t>{4096, 904}));
}

// Ports 7 and 8 are the near ends of the two wires' pairs.
class TapWires : public testing::Test {
  protected:
    void TearDown() { std::filesystem::remove_all(folder_); }

    std::unique_ptr<ChildProcess> tap(const std::string& arguments) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c", std::string("exec ") + TAP_PROGRAM + " " + arguments + " 2>&1"});
    }
    // Starts a tap into the record and waits until it listens.
    std::unique_ptr<ChildProcess> tapIntoRecord(const std::string& more = "") {
        auto child = tap("COM7 COM8 -w " + record_ + " " + more);
        for (int i = 0; i < 500 && !std::filesystem::exists(record_); ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);
        return child;
    }
    void play(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/python3", TWO_WIRES};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess devices(argv);
        ASSERT_TRUE(devices.waitForLine("done", 30000));
    }
    // tshark's fields of the record's packets.
    std::vector<std::string> recorded(const std::string& options) {
        return lines(commandOutput("tshark -r " + record_ + " " + options));
    }

    PtyPair wireA_, wireB_;
    PortMapping com7_{7, wireA_.near()}, com8_{8, wireB_.near()};
    std::string folder_ = temporaryFolder();
    std::string record_ = folder_ + "/tap.pcapng";
};

// A Modbus master on wire A, its slave answering on wire B: with the default
// gap, one frame a packet, requests sent, answers received. The answers come
// 50 ms later: on a busy machine, the far ends' relays (socat) held one
// wire's bytes for up to 20 ms.
TEST_F(TapWires, AModbusExchangeIsOneFramePerPacketInItsDirection) {
    auto child = tapIntoRecord("--settings 115200,N,8,1");
    play({"modbus", wireA_.far(), wireB_.far(), "10", "50"});
    child->signal(SIGTERM);
    ASSERT_EQ(child->wait(10000), 0);
    std::vector<std::string> data = recorded("-Y data -T fields -e rtacser.eventtype -e data.data");
    ASSERT_EQ(data.size(), 20u);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_TRUE(data[i].starts_with(i % 2 == 0 ? "0x01\t0103" : "0x02\t0103")) << data[i];
    const std::string modbus =
        "-d rtacser.data,mbrtu -T fields -e modbus.func_code -e _ws.malformed";
    EXPECT_EQ(recorded("-Y modbus.func_code==3 " + modbus).size(), 20u);
    EXPECT_TRUE(recorded("-Y _ws.malformed " + modbus).empty());
    const std::vector<std::string> notes = recorded("-Y frame.comment -T fields -e frame.comment");
    ASSERT_GE(notes.size(), 2u);
    EXPECT_TRUE(notes[0].starts_with("Ouverture de COM7 : 115200,N,8,1")) << notes[0];
    EXPECT_TRUE(notes[1].starts_with("Écoute de COM8")) << notes[1];
    // The replay plays device A's requests and waits for B's answers.
    const std::string plan =
        commandOutput(std::string(REPLAY_PROGRAM) + " --dry-run " + record_ + " COM7");
    size_t requests = 0;
    for (const std::string& step : lines(plan))
        if (step.find("8 octets : 01 03 00") != std::string::npos) ++requests;
    EXPECT_EQ(requests, 10u) << plan;
    EXPECT_NE(plan.find("90 octets reçus attendus"), std::string::npos) << plan;
}

// Bytes 100 ms apart, alternately on the two wires: recorded in that order
// (the closest spacing that keeps it is a bench figure).
TEST_F(TapWires, BytesAlternatelyOnTheTwoWiresKeepTheirOrder) {
    auto child = tapIntoRecord("--frame-gap 0");
    play({"alternate", wireA_.far(), wireB_.far(), "30", "100"});
    child->signal(SIGINT);
    ASSERT_EQ(child->wait(10000), 0);
    std::string order;
    for (const std::string& packet :
         recorded("-Y data -T fields -e rtacser.eventtype -e data.data"))
        order += packet.substr(0, 4) == "0x01" ? "A" : "B";
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += i % 2 == 0 ? "A" : "B";
    EXPECT_EQ(order, expected);
}

// A wire's port lost during the tap: said in the record, which ends whole,
// and the tap stops early.
TEST_F(TapWires, APortLostEndsTheTapWithItsRecordWhole) {
    auto child = tapIntoRecord();
    wireB_.stop();
    EXPECT_EQ(child->wait(10000), 1);
    const std::vector<std::string> notes = recorded("-Y frame.comment -T fields -e frame.comment");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "COM8 perdu");
    EXPECT_EQ(recorded("-Y rtacser.eventtype==6").size(), 1u) << "complete";
}

// With --reconnect, a port lost is taken back when its device returns, and
// the tap goes on.
TEST_F(TapWires, AReconnectingTapTakesALostPortBack) {
    auto child = tapIntoRecord("--reconnect --frame-gap 0");
    wireB_.stop();
    std::this_thread::sleep_for(300ms);
    wireB_.start();
    std::this_thread::sleep_for(500ms); // looked for every 100 ms
    play({"alternate", wireA_.far(), wireB_.far(), "4", "50"});
    child->signal(SIGTERM);
    ASSERT_EQ(child->wait(10000), 0);
    std::vector<std::string> notes;
    for (const std::string& note : recorded("-Y frame.comment -T fields -e frame.comment"))
        notes.push_back(note.substr(0, note.find(" :")));
    EXPECT_EQ(notes, (std::vector<std::string>{"Ouverture de COM7", "Écoute de COM8", "COM8 perdu",
                                               "Retour de COM8"}));
    EXPECT_EQ(recorded("-Y rtacser.eventtype==2").size(), 2u) << "B's bytes after its return";
}

TEST_F(TapWires, StopsWhenTheReaderOfItsOutputGoes) {
    const std::string status = commandOutput(std::string("bash -c '") + TAP_PROGRAM +
                                             " COM7 COM8 -w - 2>/dev/null | head -c 40 "
                                             ">/dev/null; echo ${PIPESTATUS[0]}'");
    EXPECT_EQ(status, "0\n");
}

// What cannot start says so in one line, with status 2; an output that fails
// ends it with 1.
struct BadStart {
    const char* name;
    const char* arguments;
    int status;
    const char* says;
};

const BadStart badStarts[] = {
    {"SamePortTwice", "COM7 COM7 -w -", 2, "le même port deux fois : COM7"},
    {"NoSuchPort", "COM7 COM9 -w -", 2, "COM9 : aucun port de ce numéro"},
    {"NoOutput", "COM7 COM8", 2, "il faut -w FICHIER"},
    {"BadSettings", "COM7 COM8 -w - --settings 9600,X,8,1", 2, "réglages illisibles : 9600,X,8,1"},
    {"BadNumber", "COM7 COM8 -w - --duration soon", 2, "--duration : nombre illisible"},
    {"FullDisk", "COM7 COM8 -w /dev/full", 1, "plus de place sur le disque"},
};

class TapBadStart : public TapWires, public testing::WithParamInterface<BadStart> {};

TEST_P(TapBadStart, SaysWhyInOneLine) {
    setenv("QUORLIN_COM9", "", 1);
    auto child = tap(GetParam().arguments);
    EXPECT_NE(child->nextLine(10000).find(GetParam().says), std::string::npos);
    EXPECT_EQ(child->wait(10000), GetParam().status);
    unsetenv("QUORLIN_COM9");
}

INSTANTIATE_TEST_SUITE_P(Starts, TapBadStart, testing::ValuesIn(badStarts),
                         [](const testing::TestParamInfo<BadStart>& p) { return p.param.name; });

// A port another program holds: who holds it.
TEST_F(TapWires, ABusyPortSaysWhoHoldsIt) {
    PeerProcess holder({"hold", wireB_.near(), "20"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    auto child = tap("COM7 COM8 -w -");
    const std::string said = child->nextLine(10000);
    EXPECT_NE(said.find("COM8 ("), std::string::npos) << said;
    EXPECT_NE(said.find("ne s'ouvre pas : held by process"), std::string::npos) << said;
    EXPECT_EQ(child->wait(10000), 2);
}

} // namespace
