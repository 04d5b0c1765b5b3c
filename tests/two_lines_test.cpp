// Two ports open at once in one process through the library's core, as a tool
// that taps or checks two ports holds them: each line reads by itself into
// its own queue under its own lock, and each has a record of its own; nothing
// of one reaches the other. On two pseudo-terminal pairs with python3-serial
// at the far ends.
#include "lines/device_line.h"
#include "lines/line_writer.h"
#include "port_lock.h"
#include "record/line_record.h"
#include "record/port_words.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace quorlin;
using namespace std::chrono_literals;

// One port of the two: its line, its queue and lock, its record, and the
// peer at its far end, which sends `fromPeer` while taking what we send.
struct OpenPort {
    OpenPort(int number, std::string peerBytes, std::string ourBytes)
        : fromPeer(std::move(peerBytes)), fromUs(std::move(ourBytes)) {
        settings.port = number;
        settings.baud = 115200;
        line = openDeviceLine(pair.near(), settings, {queue, lock});
        record = std::make_unique<LineRecord>(RecordFile::create(recordPath));
        if (line) record->follow(*line, "Ouverture de " + portWords(settings, pair.near()));
        writeWholeFile(peerFile, fromPeer);
    }

    void startPeer() {
        peer = std::make_unique<PeerProcess>(std::vector<std::string>{
            "exchange", pair.far(), peerFile, std::to_string(fromUs.size()), peerGot});
    }
    void send() {
        const std::lock_guard<PortLock> hold(lock);
        ASSERT_EQ(writeAll(*line, fromUs.data(), fromUs.size(), queue), WriteEnd::written);
    }
    size_t queued() {
        const std::lock_guard<PortLock> hold(lock);
        return queue.size();
    }
    std::string taken() {
        const std::lock_guard<PortLock> hold(lock);
        std::string bytes;
        queue.take(queue.size(), bytes);
        return bytes;
    }
    // The record's data packets of one kind, joined.
    std::string recorded(RecordEvent kind) const {
        std::string bytes;
        for (const RecordPacket& packet : readRecordFile(recordPath).packets)
            if (packet.event == uint8_t(kind)) bytes += packet.data;
        return bytes;
    }

    const std::string fromPeer, fromUs;
    const std::string folder = temporaryFolder();
    const std::string peerFile = folder + "/to-send", peerGot = folder + "/got";
    const std::string recordPath = folder + "/line.pcapng";
    PtyPair pair;
    LineSettings settings;
    PortLock lock;
    ByteQueue queue{1 << 16};
    std::unique_ptr<LineRecord> record;
    std::unique_ptr<Line> line;
    std::unique_ptr<PeerProcess> peer;
};

std::string reversed(std::string bytes) {
    return {bytes.rbegin(), bytes.rend()};
}

TEST(TwoLines, EachReadsSendsAndRecordsItsOwnPortOnly) {
    OpenPort a(3, everyByte(5000), std::string(3000, 'a'));
    OpenPort b(4, reversed(everyByte(7000)), std::string(2000, 'b'));
    ASSERT_TRUE(a.line && b.line);
    a.startPeer();
    b.startPeer();
    ASSERT_TRUE(a.peer->waitForLine("ready", 10000));
    ASSERT_TRUE(b.peer->waitForLine("ready", 10000));
    a.send();
    b.send();

    // Nobody asks: each line's own reader takes its port's bytes.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((a.queued() < a.fromPeer.size() || b.queued() < b.fromPeer.size()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(a.taken(), a.fromPeer);
    EXPECT_EQ(b.taken(), b.fromPeer);

    for (OpenPort* port : {&a, &b}) {
        EXPECT_EQ(port->peer->wait(20000), 0);
        EXPECT_EQ(readWholeFile(port->peerGot), port->fromUs) << "COM" << port->settings.port;
        port->line->report(nullptr);
        EXPECT_TRUE(port->record->stop());
        EXPECT_EQ(port->recorded(RecordEvent::dataRx), port->fromPeer);
        EXPECT_EQ(port->recorded(RecordEvent::dataTx), port->fromUs);
        const RecordContents contents = readRecordFile(port->recordPath);
        ASSERT_FALSE(contents.packets.empty());
        EXPECT_EQ(contents.packets.front().comment,
                  "Ouverture de COM" + std::to_string(port->settings.port) + " : 115200,N,8,1 (" +
                      port->pair.near() + ")");
    }
}

// Each line holds its own device: a second open of one fails while the other
// port stays open and working.
TEST(TwoLines, ASecondOpenOfOnePortLeavesTheOtherAlone) {
    OpenPort a(3, "from a", "to a");
    OpenPort b(4, "from b", "to b");
    ASSERT_TRUE(a.line && b.line);
    PortLock lock;
    ByteQueue queue(16);
    LastOpen lastOpen;
    EXPECT_FALSE(openDeviceLine(a.pair.near(), a.settings, {queue, lock}, &lastOpen));
    EXPECT_EQ(lastOpen.path, a.pair.near());
    EXPECT_NE(lastOpen.refusal, OpenRefusal::none);

    b.startPeer();
    ASSERT_TRUE(b.peer->waitForLine("ready", 10000));
    b.send();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (b.queued() < b.fromPeer.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(b.taken(), "from b");
    EXPECT_EQ(b.peer->wait(20000), 0);
    EXPECT_EQ(readWholeFile(b.peerGot), "to b");
}

} // namespace
