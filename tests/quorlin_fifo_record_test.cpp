// A record to a FIFO, read live: the line never waits on the reader, whether
// it reads, stalls, never comes or goes away.
#include "quorlin_calls.h"
#include "record/record_file.h"
#include "record_reader.h"
#include "serial_peer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int16_t record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())});
}

// Reads the FIFO into a file, stalling when told, until the record ends or
// it is told to go away.
class FifoReader {
  public:
    FifoReader(const std::string& fifo, const std::string& copy)
        : thread_([this, fifo, copy] { run(fifo, copy); }) {
        while (!opened_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FifoReader() {
        leave();
        if (thread_.joinable()) thread_.join();
    }
    void stall(bool on) { stalled_ = on; }
    void leave() { leave_ = true; }
    // Until the writer closes the FIFO.
    void waitForEnd() { thread_.join(); }

  private:
    void run(const std::string& fifo, const std::string& copy) {
        // Waits for the library to open its end.
        const int fd = open(fifo.c_str(), O_RDONLY);
        opened_ = true;
        std::ofstream out(copy, std::ios::binary);
        char buffer[4096];
        while (!leave_) {
            if (stalled_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd in{fd, POLLIN, 0};
            if (poll(&in, 1, 10) != 1) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            out.write(buffer, n);
        }
        close(fd);
    }

    std::atomic<bool> opened_{false}, stalled_{false}, leave_{false};
    std::thread thread_;
};

class FifoRecord : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0); }
    void TearDown() override {
        record("");
        record("");
        CLOSECOM();
        for (const auto& f : {fifo_, copy_, file_}) unlink(f.c_str());
        rmdir(folder_.c_str());
    }

    // Sends and reads back on the loopback plug for `seconds`; what the
    // routines returned must be what was sent.
    void traffic(double seconds) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            std::string chunk(256, '\0');
            for (char& c : chunk) c = char('a' + sent_++ % 26);
            sendString(chunk);
            const std::string back = readBytes(chunk.size(), 5000);
            ASSERT_EQ(back, chunk) << "the line lost bytes after " << sent_ << " sent";
        }
    }

    std::string folder_ = temporaryFolder();
    std::string fifo_ = folder_ + "/ligne.fifo";
    std::string copy_ = folder_ + "/lu.pcapng";
    std::string file_ = folder_ + "/trace.pcapng";
    PortMapping com2_{2, "loopback"};
    uint64_t sent_ = 0;
};

TEST_F(FifoRecord, AReaderThatStallsMissesWholePacketsCountedAndTheLineLosesNothing) {
    ASSERT_EQ(record(fifo_), 1);
    FifoReader reader(fifo_, copy_);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    traffic(1);
    reader.stall(true);
    traffic(5);
    reader.stall(false);
    traffic(1);
    EXPECT_EQ(RECORDSTATE(), 1);
    CLOSECOM();
    ASSERT_EQ(record(""), 1);
    reader.waitForEnd();

    const Recorded read = readRecord(copy_);
    EXPECT_EQ(read.status, 0) << "tshark read every packet whole";
    EXPECT_EQ(stampsGoingBack(read), "");
    ASSERT_FALSE(read.packets.empty());
    EXPECT_EQ(read.packets.front().comment, "Ouverture de COM2 : 115200,N,8,1 (loopback)");
    EXPECT_EQ(read.packets.back().event, 6) << "the record ended";
    // Every byte of both directions is in the record or counted as missed.
    const std::regex missed(
        R"((\d+) paquets? non enregistrés? \((\d+) octets? de la ligne\) : le lecteur de la FIFO ne suivait pas)");
    uint64_t recordedBytes = 0, missedBytes = 0, missedNotes = 0;
    for (const RecordedPacket& p : read.packets) {
        if (p.event == 1 || p.event == 2) recordedBytes += p.data.size();
        std::smatch m;
        if (p.event == 5 && std::regex_match(p.comment, m, missed)) {
            ++missedNotes;
            missedBytes += std::stoull(m[2]);
        }
    }
    EXPECT_GE(missedNotes, 1u);
    EXPECT_GT(missedBytes, 0u);
    EXPECT_EQ(recordedBytes + missedBytes, 2 * sent_);
}

// Packets larger than a pipe takes at once: one the FIFO took part of is
// finished before anything else, never cut; those after it are dropped whole.
TEST_F(FifoRecord, APacketTheFifoTookPartOfIsFinishedFirst) {
    auto file = quorlin::RecordFile::onFifo(fifo_);
    ASSERT_NE(file, nullptr);
    FifoReader reader(fifo_, copy_);
    reader.stall(true);
    const std::string big(20000, 'x');
    for (int i = 0; i < 20; ++i) file->append(quorlin::RecordEvent::dataRx, 0, big);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reader.stall(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    file->append(quorlin::RecordEvent::dataRx, 0, "fin");
    EXPECT_TRUE(file->finish());
    reader.waitForEnd();

    const Recorded read = readRecord(copy_);
    EXPECT_EQ(read.status, 0) << "no packet cut";
    uint64_t whole = 0, missedPackets = 0;
    const std::regex missed(R"((\d+) paquets non enregistrés \((\d+) octets de la ligne\) : .*)");
    for (const RecordedPacket& p : read.packets) {
        std::smatch m;
        if (p.event == 2 && p.data == big)
            ++whole;
        else if (p.event == 5 && std::regex_match(p.comment, m, missed))
            missedPackets += std::stoull(m[1]);
        else
            EXPECT_EQ(p.data, "fin") << "event " << p.event << ": " << p.comment;
    }
    EXPECT_GE(whole, 3u) << "what the pipe held";
    EXPECT_EQ(whole + missedPackets, 20u);
}

TEST_F(FifoRecord, NoReaderHoldsNothing) {
    ASSERT_EQ(record(fifo_), 1);
    EXPECT_EQ(RECORDSTATE(), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    traffic(0.5);
    EXPECT_EQ(RECORDSTATE(), 1);
    CLOSECOM();
    EXPECT_EQ(record(""), 1);
    EXPECT_EQ(RECORDSTATE(), 0);
}

// The reader gone, alone or beside a file: the FIFO's output stops, said
// once; the file, if any, goes on whole.
class ReaderGone : public FifoRecord, public testing::WithParamInterface<bool> {};

TEST_P(ReaderGone, StopsTheLiveOutputOnceAndNothingElse) {
    const bool withFile = GetParam();
    if (withFile) {
        ASSERT_EQ(record(file_), 1);
    }
    testing::internal::CaptureStderr();
    ASSERT_EQ(record(fifo_), 1);
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    {
        FifoReader reader(fifo_, copy_);
        traffic(0.2);
    }
    traffic(0.5);
    if (withFile) {
        EXPECT_EQ(RECORDSTATE(), 1) << "the file's record runs";
        // The file ended, the state shown is the FIFO's.
        EXPECT_EQ(record(""), 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RECORDSTATE() > 0 && std::chrono::steady_clock::now() < deadline) traffic(0.05);
    EXPECT_EQ(RECORDSTATE(), -EPIPE);
    traffic(0.2);
    CLOSECOM();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "quorlin : l'enregistrement de la ligne dans " + fifo_ +
                        " s'arrête : plus personne ne le lit\n");
    if (withFile) {
        const Recorded read = readRecord(file_);
        EXPECT_EQ(read.status, 0);
        uint64_t recordedBytes = 0;
        for (const RecordedPacket& p : read.packets)
            if (p.event == 1 || p.event == 2) recordedBytes += p.data.size();
        EXPECT_GT(recordedBytes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReaderGone, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "BesideAFile" : "Alone"; });

} // namespace
