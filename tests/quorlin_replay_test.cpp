// quorlin-replay run as a user runs it: sessions the library records on the
// loopback plug played back, and the inputs it must refuse with status 2.
#include "classic_pcap.h"
#include "quorlin_calls.h"
#include "record/record_reader.h"
#include "remote_servers.h"
#include "replay_plan.h"
#include "replay_player.h"
#include "replay_progress.h"
#include "serial_peer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

int16_t record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())});
}

// quorlin-replay started with `args`, its output and errors kept in files.
class Replay {
  public:
    Replay(const std::string& folder, const std::vector<std::string>& args)
        : out_(folder + "/out"), err_(folder + "/err") {
        std::vector<std::string> argv{REPLAY_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&pid_, pointers[0], &files, nullptr, pointers.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Replay() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(out_.c_str());
        unlink(err_.c_str());
    }
    void signal(int number) const { kill(pid_, number); }
    // The exit status, or -1 when it did not end within `timeoutMs`.
    int wait(int timeoutMs = 20000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    std::string out() const { return readWholeFile(out_); }
    std::string err() const { return readWholeFile(err_); }

  private:
    std::string out_, err_;
    pid_t pid_ = -1;
};

class QuorlinReplayTest : public testing::Test {
  protected:
    void TearDown() override {
        record("");
        CLOSECOM();
        for (const auto& name : {"original.pcapng", "replayed.pcapng", "input", "classic.pcap"})
            unlink((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }

    // A session on the loopback plug: lines, bytes, a break, a close and an
    // opening with other settings, with gaps a replay that ignores timing
    // would not keep.
    void recordSession() {
        ASSERT_EQ(record(original_), 1);
        ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
        DTR(1);
        DELAY(30);
        RTS(1);
        sendString("bonjour");
        EXPECT_EQ(readBytes(7, 5000), "bonjour");
        DELAY(30);
        TXD(1);
        DELAY(20);
        TXD(0);
        DTR(0);
        CLOSECOM();
        DELAY(30);
        ASSERT_EQ(openCom("COM2,115200,E,7,2"), 2);
        sendString(everyByte());
        EXPECT_EQ(readBytes(256, 5000), everyByte());
        CLOSECOM();
        ASSERT_EQ(record(""), 1);
    }

    replay::ReplayPlan planOfFile(const std::string& path) {
        return replay::planOf(quorlin::readRecordFile(path));
    }

    PortMapping com2_{2, "loopback"};
    std::string folder_ = temporaryFolder();
    std::string original_ = folder_ + "/original.pcapng";
    std::string replayed_ = folder_ + "/replayed.pcapng";
};

std::string kindsAndBytes(const replay::ReplayPlan& plan) {
    std::string words;
    for (const auto& s : plan.steps)
        words += std::to_string(int(s.kind)) + (s.on ? "+" : "-") + s.bytes + "|";
    return words;
}

TEST_F(QuorlinReplayTest, ALoopbackSessionPlaysBackTheSameEventsInOrder) {
    recordSession();
    Replay run(folder_, {"--record", replayed_, original_, "COM2"});
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(run.err(), "");
    const replay::ReplayPlan recorded = planOfFile(original_);
    const replay::ReplayPlan played = planOfFile(replayed_);
    EXPECT_EQ(played.settings, "9600,N,8,1");
    EXPECT_EQ(kindsAndBytes(played), kindsAndBytes(recorded));
    ASSERT_EQ(played.steps.size(), recorded.steps.size());
    for (size_t i = 0; i < played.steps.size(); ++i)
        EXPECT_GE(played.steps[i].offsetUs, recorded.steps[i].offsetUs - 5000)
            << "step " << i << " played early";
    std::string receivedBack;
    for (const auto& r : played.received) receivedBack += r.bytes;
    EXPECT_EQ(receivedBack, "bonjour" + everyByte());
}

TEST_F(QuorlinReplayTest, CompareOnTheLoopbackPlugFindsTheSameBytes) {
    recordSession();
    Replay run(folder_, {"--compare", "--speed", "4", original_, "COM2"});
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(run.out(), "Octets, délais des réponses, lignes et breaks reçus identiques à "
                         "l'enregistrement.\n");
}

TEST_F(QuorlinReplayTest, OtherSettingsAskedForAreUsed) {
    recordSession();
    Replay run(folder_, {"--settings", "1200,O,8,2", "--record", replayed_, original_, "COM2"});
    ASSERT_EQ(run.wait(), 0) << run.err();
    const replay::ReplayPlan played = planOfFile(replayed_);
    EXPECT_EQ(played.settings, "1200,O,8,2");
    for (const auto& s : played.steps) {
        if (s.kind == replay::StepKind::open) {
            EXPECT_EQ(s.bytes, "1200,O,8,2");
        }
    }
}

// Ctrl-C in a long gap: out at once, the port closed, its record whole.
TEST_F(QuorlinReplayTest, CtrlCStopsAndLeavesTheRecordWhole) {
    ASSERT_EQ(record(original_), 1);
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    TXD(1);
    sendString("a");
    DELAY(3000);
    sendString("b");
    CLOSECOM();
    ASSERT_EQ(record(""), 1);
    Replay run(folder_, {"--record", replayed_, original_, "COM2"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(run.err(), "quorlin-replay : arrêté après 2 événements sur 4\n");
    const quorlin::RecordContents own = quorlin::readRecordFile(replayed_);
    EXPECT_FALSE(own.cutAt);
    ASSERT_GE(own.packets.size(), 3u);
    EXPECT_EQ(own.packets[own.packets.size() - 3].comment, "Fin du break envoyé");
    EXPECT_EQ(own.packets[own.packets.size() - 2].comment, "Fermeture de COM2");
}

TEST_F(QuorlinReplayTest, WhatCannotBePlayedEndsWithStatusTwoAndOneLine) {
    recordSession();
    const std::string bytes = readWholeFile(original_);
    std::string otherLink = bytes;
    otherLink[28 + 8] = 1; // the interface's link type: Ethernet
    const std::string classic = emptyClassicPcap(folder_ + "/classic.pcap");
    ASSERT_FALSE(classic.empty());
    std::string noOpening;
    {
        ASSERT_EQ(record(replayed_), 1);
        ASSERT_EQ(record(""), 1);
        noOpening = readWholeFile(replayed_);
        unlink(replayed_.c_str());
    }
    PortMapping com7{7, ""};
    const std::string input = folder_ + "/input";
    const struct {
        const char* name;
        std::optional<std::string> bytes; // none: no file at all
        const char* port;
        std::string words;
    } cases[] = {
        {"empty", "", "COM2", "fichier vide, pas un enregistrement"},
        {"text", "bonjour\n", "COM2", "ni pcapng ni pcap, pas un enregistrement"},
        {"another link type", otherLink, "COM2",
         "type de lien 1 (Ethernet), pas un enregistrement de ligne série"},
        {"classic pcap", classic, "COM2",
         "fichier pcap classique (type de lien 1 (Ethernet)), pas un enregistrement pcapng"},
        {"cut in its header", bytes.substr(0, 50), "COM2",
         "enregistrement coupé à l'octet 28, avant la description de sa ligne"},
        {"no opening", noOpening, "COM2",
         "aucune ouverture de port dans l'enregistrement, rien à rejouer"},
        {"missing", std::nullopt, "COM2", "No such file or directory"},
    };
    for (const auto& c : cases) {
        unlink(input.c_str());
        if (c.bytes) writeWholeFile(input, *c.bytes);
        Replay run(folder_, {input, c.port});
        EXPECT_EQ(run.wait(), 2) << c.name;
        EXPECT_EQ(run.err(), "quorlin-replay : " + input + " : " + c.words + "\n") << c.name;
        EXPECT_EQ(run.out(), "") << c.name;
    }
    Replay closed(folder_, {original_, "COM7"});
    EXPECT_EQ(closed.wait(), 2);
    EXPECT_EQ(
        closed.err(),
        "quorlin-replay : COM7 ne s'ouvre pas avec 9600,N,8,1 : aucun périphérique pour COM7\n");
    Replay badOption(folder_, {"--speed", "-1", original_, "COM2"});
    EXPECT_EQ(badOption.wait(), 2);
    EXPECT_EQ(badOption.err().substr(0, 49), "quorlin-replay : --speed attend un nombre positif");
}

// Settings the port cannot take, on a free pseudo-terminal: the error names
// the field at fault, not the pair's own process that holds the far side.
TEST_F(QuorlinReplayTest, SettingsThePortCannotTakeAreNamed) {
    recordSession();
    const PtyPair pair;
    const PortMapping com3{3, pair.near()};
    Replay run(folder_, {"--settings", "9600,X,8,1", original_, "COM3"});
    EXPECT_EQ(run.wait(), 2);
    const std::string said =
        "quorlin-replay : COM3 ne s'ouvre pas avec 9600,X,8,1 : " + pair.near() +
        ";the last OPENCOM of COM3 was refused its settings: parity \"X\" "
        "is none of N, E, O, M, S;";
    EXPECT_EQ(run.err().substr(0, said.size()), said) << run.err();
}

// Whatever the path names, the reading ends at once: a FIFO nobody writes
// to, a device, a file larger than a record may be.
TEST_F(QuorlinReplayTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::string fifo = folder_ + "/fifo", large = folder_ + "/large";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeWholeFile(large, "");
    ASSERT_EQ(truncate(large.c_str(), off_t(quorlin::recordFileMost + 1)), 0);
    const std::string notRegular = "pas un fichier ordinaire (tube, périphérique ou socket)";
    const struct {
        std::string path, words;
    } cases[] = {
        {fifo, notRegular},
        {"/dev/null", notRegular},
        {large, "plus de 256 Mio, trop grand pour un enregistrement"},
        {folder_, "Is a directory"},
    };
    for (const auto& c : cases) {
        Replay run(folder_, {c.path, "COM2"});
        EXPECT_EQ(run.wait(5000), 2) << c.path;
        EXPECT_EQ(run.err(), "quorlin-replay : " + c.path + " : " + c.words + "\n");
    }
    unlink(fifo.c_str());
    unlink(large.c_str());
}

// A board that resets in the recorded session, opened again by the library
// (reconnecting on): the replay closes the port at the loss, opens it again
// at the return, and plays what was sent after it.
TEST_F(QuorlinReplayTest, ALossAndItsReturnPlayAsACloseAndAnOpening) {
    PtyPair pair;
    PortMapping com6{6, pair.near()};
    const auto eventually = [](int16_t state) {
        for (int i = 0; i < 1000 && RECONNECTSTATE() != state; ++i) {
            INBUFFER();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return RECONNECTSTATE() == state;
    };
    RECONNECT(1);
    ASSERT_EQ(record(original_), 1);
    ASSERT_EQ(openCom("COM6,19200,N,8,1"), 6);
    sendString("avant");
    pair.stop();
    ASSERT_TRUE(eventually(2)) << "lost";
    pair.start();
    ASSERT_TRUE(eventually(1)) << "back";
    sendString("revenu");
    CLOSECOM();
    RECONNECT(0);
    ASSERT_EQ(record(""), 1);
    ASSERT_EQ(kindsAndBytes(planOfFile(original_)), "0-avant|7-|8-19200,N,8,1|1-|2-|0-revenu|5-|");

    Replay run(folder_, {"--record", replayed_, original_, "COM6"});
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(kindsAndBytes(planOfFile(replayed_)), "0-avant|5-|6-19200,N,8,1|1-|2-|0-revenu|5-|");
}

// A plan that sends on a port it closed ends there, with status 2 from the
// program, rather than drop the step.
TEST_F(QuorlinReplayTest, AStepToAClosedPortEndsTheReplay) {
    replay::ReplayPlan plan;
    plan.recordedPort = 2;
    plan.settings = "9600,N,8,1";
    plan.steps = {{1000, replay::StepKind::close, {}, false, 0, std::nullopt},
                  {2000, replay::StepKind::send, "x", false, 0, std::nullopt}};
    plan.endUs = 3000;
    const std::atomic<bool> stop{false};
    replay::ReplayProgress progress(stderr, 0, plan.steps.size(), false);
    const replay::PlayResult result = replay::playPlan(plan, 2, plan.settings, {}, stop, progress);
    EXPECT_EQ(result.end, replay::PlayResult::End::failed);
    EXPECT_EQ(result.failure, "l'événement 2 (à 0.002000 s dans l'enregistrement) va à COM2 fermé "
                              ": l'enregistrement ne le rouvre pas avant");
    EXPECT_EQ(result.stepsPlayed, 1u);
}

// A record whose last packet is cut plays what is whole and says so.
TEST_F(QuorlinReplayTest, ACutRecordPlaysWhatIsWhole) {
    recordSession();
    const quorlin::RecordContents whole = quorlin::readRecordFile(original_);
    const uint64_t lastSend = [&] {
        uint64_t at = 0;
        for (const auto& p : whole.packets)
            if (p.event == 1) at = p.offset;
        return at;
    }();
    const std::string input = folder_ + "/input";
    writeWholeFile(input, readWholeFile(original_).substr(0, lastSend + 40));
    Replay run(folder_, {"--record", replayed_, input, "COM2"});
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(run.err(), "quorlin-replay : " + input + " coupé à l'octet " +
                             std::to_string(lastSend) + ", rejoué jusque-là\n");
    std::string sent;
    for (const auto& s : planOfFile(replayed_).steps)
        if (s.kind == replay::StepKind::send) sent += s.bytes;
    EXPECT_EQ(sent, "bonjour");
}

// A scripted device on a pseudo-terminal answers two requests; replayed
// against one that changes a byte of its second answer, the byte is named,
// and ignoring it makes them the same.
class ScriptedDeviceTest : public QuorlinReplayTest {
  protected:
    // Two requests answered at once by the device, recorded.
    void SetUp() override {
        PeerProcess device({"answer", pair_.far(), "2", "-1"});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        ASSERT_EQ(record(original_), 1);
        ASSERT_EQ(openCom("COM3,115200,N,8,1"), 3);
        for (const std::string n : {"0", "1"}) {
            sendString("question " + n + "\n");
            EXPECT_EQ(readBytes(10, 5000), "reponse " + n + "\n");
            DELAY(50);
        }
        CLOSECOM();
        ASSERT_EQ(record(""), 1);
        EXPECT_EQ(device.wait(10000), 0);
    }

    PtyPair pair_;
    PortMapping com3_{3, pair_.near()};
};

TEST_F(ScriptedDeviceTest, CompareNamesTheByteADeviceChanged) {
    {
        PeerProcess device({"answer", pair_.far(), "2", "12"});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        Replay run(folder_, {"--compare", original_, "COM3"});
        EXPECT_EQ(run.wait(), 1) << run.err();
        const std::string out = run.out();
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  "Octets reçus différents à partir de l'octet 12 :");
        EXPECT_NE(out.find("octets 4 et suivants : 6e 73 65 20 30 0a 72 65 70 6f 6e 73 65 20 31 "
                           "0a  « nse 0.reponse 1. »"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("octets 4 et suivants : 6e 73 65 20 30 0a 72 65 50 6f 6e 73 65 20 31 "
                           "0a  « nse 0.rePonse 1. »"),
                  std::string::npos)
            << out;
    }
    {
        PeerProcess device({"answer", pair_.far(), "2", "12"});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        Replay run(folder_, {"--compare", "--ignore", "12:1", original_, "COM3"});
        EXPECT_EQ(run.wait(), 0) << run.err() << run.out();
    }
    {
        PeerProcess device({"answer", pair_.far(), "2", "12"});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        Replay run(folder_, {"--compare", "--json", original_, "COM3"});
        EXPECT_EQ(run.wait(), 1) << run.err();
        const std::string out = run.out();
        const std::string start =
            "{\"same\":false,\"bytes\":{\"first_difference\":{\"offset\":12,"
            "\"expected\":{\"from\":4,\"hex\":\"6e736520300a7265706f6e73652031"
            "0a\",\"at_s\":";
        EXPECT_EQ(out.substr(0, start.size()), start) << out;
        EXPECT_NE(out.find("\"hex\":\"6e736520300a7265506f6e736520310a\""), std::string::npos)
            << out;
        EXPECT_EQ(out.back(), '\n');
    }
}

// A device that answers 200 ms late: played with the record's timing, the
// second request goes before the first answer, and the two make one;
// paced by the answers, each is named late, unless the tolerance covers it.
TEST_F(ScriptedDeviceTest, CompareNamesTheAnswersThatCameLate) {
    const struct {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, 1, {"Réponse à la requête 1 (envoyée à ", "1 requête rejouée, 2 dans"}},
        {{"--paced-by-answers"}, 1, {"Réponse à la requête 1 (", "Réponse à la requête 2 ("}},
        {{"--paced-by-answers", "--tolerance", "1000"}, 0, {"identiques"}},
    };
    for (const auto& c : cases) {
        PeerProcess device({"answer", pair_.far(), "2", "-1", "0.2"});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--compare", original_, "COM3"});
        Replay run(folder_, args);
        EXPECT_EQ(run.wait(), c.status) << run.err() << run.out();
        const std::string out = run.out();
        for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << out;
    }
}

// A device that stops answering ends a paced replay with the send that
// waited named, within its limit.
TEST_F(ScriptedDeviceTest, AnAnswerThatDoesNotComeEndsThePacedReplay) {
    PeerProcess device({"answer", pair_.far(), "0", "-1"});
    ASSERT_TRUE(device.waitForLine("ready", 10000));
    Replay run(folder_, {"--paced-by-answers", "--answer-timeout", "300", original_, "COM3"});
    EXPECT_EQ(run.wait(5000), 1) << run.err();
    const std::string start = "Pas de réponse avant l'envoi de l'événement 2 (à ";
    EXPECT_EQ(run.out().substr(0, start.size()), start);
    EXPECT_NE(run.out().find(" : 0 octets reçus sur 10 attendus\n"), std::string::npos)
        << run.out();
}

// With --json, standard output holds JSON only: an answer that does not
// come (nothing at the far end) is told on standard error.
TEST_F(ScriptedDeviceTest, AnUnansweredPacedJsonComparisonKeepsStandardOutputClean) {
    Replay run(folder_, {"--compare", "--json", "--paced-by-answers", "--answer-timeout", "300",
                         original_, "COM3"});
    EXPECT_EQ(run.wait(5000), 1) << run.err();
    EXPECT_EQ(run.out(), "");
    const std::string start = "quorlin-replay : Pas de réponse avant l'envoi de l'événement 2 (à ";
    EXPECT_EQ(run.err().substr(0, start.size()), start) << run.err();
}

// The session recorded on the pseudo-terminal, replayed through ser2net's
// RFC 2217 accepter in front of it: the bytes only, as ser2net in front of
// a pseudo-terminal carries no modem lines.
TEST_F(ScriptedDeviceTest, ComparedThroughSer2netOverRfc2217) {
    Ser2net server(pair_.near());
    PortMapping com4{4, server.rfc2217()};
    for (const auto& [changed, status] : {std::pair{"-1", 0}, std::pair{"12", 1}}) {
        PeerProcess device({"answer", pair_.far(), "2", changed});
        ASSERT_TRUE(device.waitForLine("ready", 10000));
        // Each send waits for the answer before it: played on the record's
        // times alone, a round trip through the server slower than the
        // record's 50 ms between an answer and the next request (a loaded
        // machine) sends that request before the answer came, and the two
        // count as one request.
        Replay run(folder_,
                   {"--compare", "--paced-by-answers", "--tolerance", "1000", original_, "COM4"});
        EXPECT_EQ(run.wait(), status) << changed << run.err() << run.out();
        if (status == 1) {
            EXPECT_EQ(run.out().substr(0, run.out().find('\n')),
                      "Octets reçus différents à partir de l'octet 12 :");
        }
    }
}

// The far end of a pseudo-terminal gone in a long gap of the session: the
// replay ends there, with or without a record of its own, not at the gap's
// end.
TEST_F(ScriptedDeviceTest, APortLostDuringTheReplayEndsItAtOnce) {
    ASSERT_EQ(record(replayed_), 1);
    ASSERT_EQ(openCom("COM3,115200,N,8,1"), 3);
    sendString("a");
    DELAY(6000);
    sendString("b");
    CLOSECOM();
    ASSERT_EQ(record(""), 1);
    const std::string gap = folder_ + "/input";
    ASSERT_EQ(rename(replayed_.c_str(), gap.c_str()), 0);
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "with --record" : "without a record");
        unlink(replayed_.c_str());
        if (!pair_.running()) pair_.start();
        std::vector<std::string> args{gap, "COM3"};
        if (recorded) args.insert(args.begin(), {"--record", replayed_});
        Replay run(folder_, args);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pair_.stop();
        EXPECT_EQ(run.wait(3000), 2) << "ended within 3 s of the loss, long before the gap's end";
        const std::string err = run.err();
        const std::string start = "quorlin-replay : COM3 perdu pendant la relecture, à 0.";
        EXPECT_EQ(err.substr(0, start.size()), start) << err;
        EXPECT_EQ(err.substr(err.size() - 18), " s de l'ouverture\n");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

} // namespace
