// The record of the line, read back by tshark: sessions on the loopback plug,
// a pseudo-terminal with a python3-serial peer, and ser2net over RFC 2217.
#include "quorlin_calls.h"
#include "record/line_record.h"
#include "record_reader.h"
#include "remote_servers.h"
#include "serial_peer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int16_t record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())});
}

class LineRecordTest : public testing::Test {
  protected:
    void TearDown() override {
        record("");
        CLOSECOM();
        for (const auto& f : {path_, folder_ + "/data", folder_ + "/other.pcapng"})
            unlink(f.c_str());
        rmdir(folder_.c_str());
    }

    // Stops the record and reads it back: every stamp within the test's
    // time, none going back, the file whole and ended.
    std::vector<std::string> stoppedRecord(const std::string& path) {
        EXPECT_EQ(record(""), 1);
        EXPECT_EQ(RECORDSTATE(), 0);
        const Recorded read = readRecord(path);
        EXPECT_EQ(read.status, 0) << "tshark read the whole file";
        EXPECT_EQ(stampsGoingBack(read), "");
        for (const auto& p : read.packets) {
            EXPECT_GE(p.time, startedAt_ - 0.001);
            EXPECT_LE(p.time, realTimeNow() + 0.001);
        }
        return eventsOf(read);
    }
    std::vector<std::string> stoppedRecord() { return stoppedRecord(path_); }

    const double startedAt_ = realTimeNow();
    std::string folder_ = temporaryFolder();
    std::string path_ = folder_ + "/trace.pcapng";
};

TEST_F(LineRecordTest, LoopbackPlugSessionBytesLinesAndBreak) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(record(path_), 1);
    EXPECT_EQ(RECORDSTATE(), 1);
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    DTR(1);
    EXPECT_EQ(DSR(), 1);
    RTS(1);
    EXPECT_EQ(CTS(), 1);
    sendString("bonjour");
    EXPECT_EQ(readBytes(7, 5000), "bonjour");
    TXD(1);
    sendString("z"); // lost in the break
    DELAY(20);
    TXD(0);
    EXPECT_EQ(INBUFFER(), 0);
    DTR(0);
    EXPECT_EQ(DSR(), 0);
    CLOSECOM();
    const std::vector<std::string> expected{
        "status [] Ouverture de COM2 : 9600,N,8,1 (loopback)",
        "status [DTR]",
        "status [DCD DSR DTR RING]",
        "status [DCD DSR RTS DTR RING]",
        "status [CTS DCD DSR RTS DTR RING]",
        "tx bonjour",
        "rx bonjour",
        "status [CTS DCD DSR RTS DTR RING] Début d'un break envoyé",
        "tx z",
        "status [CTS DCD DSR RTS DTR RING] Fin du break envoyé",
        "overflow [CTS DCD DSR RTS DTR RING] 1 octet perdu par la bibliothèque",
        "status [CTS DCD DSR RTS RING]",
        "status [CTS RTS]",
        "status [CTS RTS] Fermeture de COM2",
        "complete [CTS RTS]",
    };
    EXPECT_EQ(stoppedRecord(), expected);
}

// Bytes come back on the plug and the record stops, or the port closes, before
// its recorder looks: both keep them, in their place.
TEST_F(LineRecordTest, LoopbackBytesArrivedJustBeforeTheEndAreKept) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    sendString("avant");
    DELAY(2); // all back within 0.5 ms
    CLOSECOM();
    EXPECT_EQ(stoppedRecord(), (std::vector<std::string>{
                                   "status [] Ouverture de COM2 : 115200,N,8,1 (loopback)",
                                   "tx avant",
                                   "rx avant",
                                   "status [] Fermeture de COM2",
                                   "complete []",
                               }));
    unlink(path_.c_str());
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    sendString("fin");
    DELAY(2);
    EXPECT_EQ(record(""), 1);
    const Recorded read = readRecord(path_);
    std::string received;
    for (const RecordedPacket& p : read.packets)
        if (p.event == 2) received += p.data;
    EXPECT_EQ(received, "fin");
}

// The plug's inputs follow its outputs in the record at once, though no
// routine reads them: a program that only sets DTR and RTS.
TEST_F(LineRecordTest, LoopbackInputsAreRecordedWithTheOutputsThatDriveThem) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    DTR(1);
    RTS(1);
    DTR(0);
    RTS(0);
    CLOSECOM();
    EXPECT_EQ(stoppedRecord(), (std::vector<std::string>{
                                   "status [] Ouverture de COM2 : 9600,N,8,1 (loopback)",
                                   "status [DTR]",
                                   "status [DCD DSR DTR RING]",
                                   "status [DCD DSR RTS DTR RING]",
                                   "status [CTS DCD DSR RTS DTR RING]",
                                   "status [CTS DCD DSR RTS RING]",
                                   "status [CTS RTS]",
                                   "status [CTS]",
                                   "status []",
                                   "status [] Fermeture de COM2",
                                   "complete []",
                               }));
}

// Bytes that come back on the plug while nobody reads are recorded when they
// arrive, a few together on a fast line: each packet no earlier than its
// last byte's arrival and less than a millisecond after its first's.
TEST_F(LineRecordTest, LoopbackBytesAreStampedWhenTheyArriveWhileNobodyReads) {
    struct Case {
        int baud;
        std::string text;
    };
    for (const Case& c : {Case{9600, "Bonjour"}, Case{115200, std::string(2000, 'b')}}) {
        SCOPED_TRACE(c.baud);
        PortMapping com2{2, "loopback"};
        ASSERT_EQ(record(path_), 1);
        ASSERT_EQ(openCom("COM2," + std::to_string(c.baud) + ",N,8,1"), 2);
        sendString(c.text);
        // Idle while the bytes cross, and a while after.
        const double frameS = 10.0 / c.baud;
        DELAY((double(c.text.size()) * frameS + 0.05) * 1000);
        EXPECT_EQ(record(""), 1);
        EXPECT_EQ(INBUFFER(), int16_t(c.text.size())) << "all of them arrived";
        CLOSECOM();
        const Recorded read = readRecord(path_);
        unlink(path_.c_str());
        double sentAt = 0;
        size_t arrived = 0, rxPackets = 0;
        for (const RecordedPacket& p : read.packets) {
            if (p.event == 1 && sentAt == 0) sentAt = p.time;
            if (p.event != 2) continue;
            ++rxPackets;
            const double firstArrival = sentAt + double(arrived + 1) * frameS;
            arrived += p.data.size();
            const double lastArrival = sentAt + double(arrived) * frameS;
            // The sending is stamped just after the line starts: a little
            // later should the thread be held up between the two.
            EXPECT_GE(p.time, lastArrival - 0.001) << "packet of byte " << arrived;
            EXPECT_LT(p.time, firstArrival + 0.001) << "packet of byte " << arrived << ", "
                                                    << (p.time - firstArrival) * 1e6 << " µs late";
        }
        EXPECT_EQ(arrived, c.text.size());
        if (c.baud == 115200) {
            EXPECT_LT(rxPackets, arrived / 3) << "batched, not one per byte";
        }
    }
}

TEST_F(LineRecordTest, OpeningsRefusedAndARecordStartedOnAnOpenPort) {
    PortMapping com2{2, "loopback"};
    PortMapping com5{5, ""};
    ASSERT_EQ(openCom("COM2,115200,E,7,2"), 2);
    ASSERT_EQ(record(path_), 1);
    EXPECT_EQ(openCom("COM5,9600,N,8,1"), 0);
    EXPECT_EQ(openCom("COM2,nine,N,8,1"), 0);
    const std::vector<std::string> expected{
        "status [] Enregistrement commencé, port ouvert : COM2 : 115200,E,7,2 (loopback)",
        "status [] Fermeture de COM2",
        "status [] Ouverture de COM5 refusée",
        "status [] Ouverture refusée : réglages illisibles",
        "complete []",
    };
    EXPECT_EQ(stoppedRecord(), expected);
}

TEST_F(LineRecordTest, ANewRecordEndsTheOneRunning) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    const std::string other = folder_ + "/other.pcapng";
    ASSERT_EQ(record(other), 1);
    // Each byte read back before the switch, so that its return falls in
    // the record it was sent in.
    sendString("a");
    EXPECT_EQ(readBytes(1, 5000), "a");
    ASSERT_EQ(record(path_), 1);
    sendString("b");
    EXPECT_EQ(readBytes(1, 5000), "b");
    const std::string open = "status [] Enregistrement commencé, port ouvert : COM2 : "
                             "9600,N,8,1 (loopback)";
    EXPECT_EQ(stoppedRecord(), (std::vector<std::string>{open, "tx b", "rx b", "complete []"}));
    EXPECT_EQ(eventsOf(readRecord(other)),
              (std::vector<std::string>{open, "tx a", "rx a", "complete []"}));
}

TEST_F(LineRecordTest, WhatRecordAndRecordstateAnswer) {
    EXPECT_EQ(record(""), 1) << "nothing to stop";
    EXPECT_EQ(RECORD({nullptr, 5}), 1) << "no text is an empty one";
    EXPECT_EQ(RECORDSTATE(), 0);
    EXPECT_EQ(record(folder_ + "/none/trace.pcapng"), 0);
    EXPECT_EQ(RECORDSTATE(), -ENOENT) << "the reason, until the next RECORD";
    EXPECT_EQ(record(std::string("trace\0.pcapng", 13)), 0);
    EXPECT_EQ(RECORDSTATE(), -EINVAL);
    ASSERT_EQ(record(path_), 1);
    EXPECT_EQ(RECORDSTATE(), 1);
    // Every routine stays harmless with no port open while recording.
    DTR(1);
    TXD(1);
    sendString("x");
    EXPECT_EQ(READBYTE(), -1);
    EXPECT_EQ(INPUTS(), 0);
    CLOSECOM();
    EXPECT_EQ(stoppedRecord(), (std::vector<std::string>{"complete []"}));
}

TEST_F(LineRecordTest, AnExistingFileIsLeftAndTheRecordGoesBesideIt) {
    writeWholeFile(path_, "gardé");
    ASSERT_EQ(record(path_), 1);
    const std::string beside = folder_ + "/trace-" + std::to_string(getpid()) + ".pcapng";
    EXPECT_EQ(stoppedRecord(beside), (std::vector<std::string>{"complete []"}));
    EXPECT_EQ(readWholeFile(path_), "gardé");
    unlink(beside.c_str());
}

// Beside a taken name the record goes to a name that fits a folder (255
// bytes), cut on a whole character; a loop of links is an error of its own.
TEST_F(LineRecordTest, NamesBesideATakenOneFitAndALoopOfLinksIsSaid) {
    const std::string pid = std::to_string(getpid());
    const std::string e = "\xc3\xa9"; // é
    struct Case {
        const char* what;
        std::string name, beside;
    };
    // 247 bytes: "a" then "é"s, whose cuts fall after an odd count of bytes.
    std::string longStem = "a";
    while (longStem.size() < 247) longStem += e;
    const size_t room = 255 - 7 - 1 - pid.size();
    const std::string kept = longStem.substr(0, room % 2 == 1 ? room : room - 1);
    for (const Case& c : {
             Case{"short", "t.pcapng", "t-" + pid + ".pcapng"},
             Case{"no extension", "trace", "trace-" + pid},
             Case{"near the longest", longStem + ".pcapng", kept + "-" + pid + ".pcapng"},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), 255u);
        const std::string taken = folder_ + "/" + c.name;
        writeWholeFile(taken, "gardé");
        ASSERT_EQ(record(taken), 1) << RECORDSTATE();
        const std::string beside = folder_ + "/" + c.beside;
        EXPECT_EQ(record(""), 1);
        EXPECT_EQ(access(beside.c_str(), F_OK), 0) << c.beside;
        unlink(beside.c_str());
        unlink(taken.c_str());
    }
    const std::string loop = folder_ + "/boucle";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(record(loop + "/trace.pcapng"), 0);
    EXPECT_EQ(RECORDSTATE(), -ELOOP);
    unlink(loop.c_str());
}

// A python3-serial peer at the far end of a pseudo-terminal, or of ser2net
// (RFC 2217) in front of one: bytes both ways, as the peer sent and got them.
class PeerRecordTest : public LineRecordTest, public testing::WithParamInterface<bool> {
  protected:
    bool overRfc2217() const { return GetParam(); }
    std::string mapping() const { return overRfc2217() ? server_->rfc2217() : pair_.near(); }

    PtyPair pair_;
    std::unique_ptr<Ser2net> server_ =
        overRfc2217() ? std::make_unique<Ser2net>(pair_.near()) : nullptr;
};

INSTANTIATE_TEST_SUITE_P(Lines, PeerRecordTest, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Rfc2217" : "PseudoTerminal"; });

TEST_P(PeerRecordTest, BytesBothWays) {
    PortMapping com2{2, mapping()};
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    const std::string file = folder_ + "/data";
    const std::string fromPeer = everyByte(256);
    writeWholeFile(file, fromPeer);
    {
        PeerProcess peer({"send", pair_.far(), file});
        EXPECT_EQ(readBytes(fromPeer.size(), 20000), fromPeer);
        EXPECT_EQ(peer.wait(20000), 0);
    }
    PeerProcess peer({"receive", pair_.far(), "5", file});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    sendString("merci");
    ASSERT_EQ(peer.wait(20000), 0);
    EXPECT_EQ(readWholeFile(file), "merci");
    CLOSECOM();
    const std::vector<std::string> expected{
        "status [] Ouverture de COM2 : 115200,N,8,1 (" + mapping() + ")",
        "rx " + fromPeer,
        "tx merci",
        "status [] Fermeture de COM2",
        "complete []",
    };
    EXPECT_EQ(stoppedRecord(), expected);
}

// A raw TCP server that sends, ends its sending and closes once it has read
// ours: what it sent is stamped when it came, though read much later; what it
// got is recorded as sent, and what could not go is a loss, not a sending.
TEST_F(LineRecordTest, AServerThatEndsItsSendingThenClosesIsRecordedAsItWas) {
    const std::string after = "28 bytes after the half-close";
    std::atomic<double> sentAt{0};
    std::atomic<bool> closed{false};
    std::string got;
    ScriptedServer server([&](int fd) {
        sentAt = realTimeNow();
        sendAll(fd, "bye");
        shutdown(fd, SHUT_WR);
        got = readLineData(fd, false, after.size());
        closed = true;
    });
    PortMapping com2{2, server.url("tcp")};
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    DELAY(300); // nobody reads meanwhile
    EXPECT_EQ(readBytes(3, 5000), "bye");
    sendString(after);
    while (!closed) DELAY(1);
    EXPECT_EQ(got, after);
    int sends = 0;
    while (LINEERRORS().library_dropped == 0 && sends < 100) {
        sendString("lost");
        ++sends;
        DELAY(10);
    }
    EXPECT_EQ(LINEERRORS().library_dropped, 4u);
    CLOSECOM();
    EXPECT_EQ(record(""), 1);
    const Recorded read = readRecord(path_);
    std::string sent;
    for (const RecordedPacket& p : read.packets) {
        if (p.event == 2) {
            EXPECT_EQ(p.data, "bye");
            EXPECT_LT(p.time - sentAt, 0.1) << "stamped when it came, not when read";
        }
        if (p.event == 1) sent += p.data;
    }
    // The first send after the close may still leave this machine.
    std::string taken = after;
    for (int i = 1; i < sends; ++i) taken += "lost";
    EXPECT_EQ(sent, taken);
    const std::vector<std::string> events = eventsOf(read);
    EXPECT_NE(
        std::find(events.begin(), events.end(), "overflow [] 4 octets perdus par la bibliothèque"),
        events.end());
}

// A Modbus RTU request and its answer, written out with their CRC (low byte
// first), which tshark reads as Modbus when told to.
TEST_F(LineRecordTest, ModbusRequestAndAnswerDecodeAsModbus) {
    const std::string request("\x01\x03\x00\x00\x00\x01\x84\x0a", 8);
    const std::string answer("\x01\x03\x02\x00\x2a\x39\x9b", 7);
    PtyPair pair;
    PortMapping com2{2, pair.near()};
    ASSERT_EQ(record(path_), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    const std::string file = folder_ + "/data";
    {
        PeerProcess peer({"receive", pair.far(), "8", file});
        ASSERT_TRUE(peer.waitForLine("ready", 10000));
        sendString(request);
        ASSERT_EQ(peer.wait(20000), 0);
    }
    writeWholeFile(file, answer);
    PeerProcess peer({"send", pair.far(), file});
    EXPECT_EQ(readBytes(answer.size(), 20000), answer);
    EXPECT_EQ(peer.wait(20000), 0);
    record("");
    const auto rows = recordFields(path_,
                                   {"rtacser.eventtype", "modbus.func_code", "mbrtu.unit_id",
                                    "mbrtu.crc16", "mbrtu.crc16.status"},
                                   "-d rtacser.data,mbrtu -o mbrtu.crc_verification:TRUE");
    std::vector<std::vector<std::string>> frames;
    for (const auto& row : rows)
        if (!row[1].empty()) frames.push_back(row);
    // Event type, function 3 (read holding registers), unit 1, the CRC as
    // tshark shows it, and good (1).
    const std::vector<std::vector<std::string>> expected{
        {"0x01", "3", "1", "0x840a", "1"},
        {"0x02", "3", "1", "0x399b", "1"},
    };
    EXPECT_EQ(frames, expected);
}

// What only some drivers report, as a line reports it: each with the event
// type tshark names, in order.
TEST_F(LineRecordTest, ErrorsLineChangesAndLossesALineReports) {
    using quorlin::ModemBits;
    quorlin::LineRecord line(quorlin::RecordFile::create(path_));
    line.receiveError(quorlin::ReceiveError::breakReceived);
    line.received("\0", 1);
    line.receiveError(quorlin::ReceiveError::framing);
    line.received("a", 1);
    line.receiveError(quorlin::ReceiveError::parity);
    line.received("b", 1);
    line.inputsChanged(ModemBits::cts | ModemBits::dcd, 0);
    line.inputsChanged(ModemBits::cts, 2);
    line.inputsChanged(ModemBits::cts, 0); // no change: nothing recorded
    quorlin::LineErrorCounts counts;
    counts.kernelDropped = 3;
    counts.libraryDropped = 1;
    line.errorsCounted(counts);
    line.errorsCounted(counts);
    ASSERT_TRUE(line.stop());
    const std::vector<std::string> expected{
        "break []",
        std::string("rx \0", 4),
        "framing []",
        "rx a",
        "parity []",
        "rx b",
        "status [CTS DCD]",
        "lost [CTS DCD] 2 changements des lignes d'entrée non vus",
        "status [CTS]",
        "overflow [CTS] 3 octets perdus par le noyau",
        "overflow [CTS] 1 octet perdu par la bibliothèque",
        "complete [CTS]",
    };
    EXPECT_EQ(eventsOf(readRecord(path_)), expected);
}

} // namespace
