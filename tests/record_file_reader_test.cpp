// The record reader of the tools against libpcap and tshark on records the
// library writes, on records cut short, and on files that are no record.
#include "classic_pcap.h"
#include "quorlin_calls.h"
#include "record/record_reader.h"
#include "record_reader.h"
#include "serial_peer.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

namespace {

using quorlin::readRecordBytes;
using quorlin::readRecordFile;
using quorlin::RecordContents;
using quorlin::RecordReadError;

// RECORD takes a pointer-and-length pair; the suite calls this with the session's path and, once
// the session is over, with an empty path, expecting 1 each time.
int16_t record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())});
}

// The section header and the interface the writer starts every file with.
constexpr size_t headerSize = 28 + 32;
// The link type is 8 bytes into the interface block that follows the 28-byte section header; it is
// written low byte first, as the test that sets bytes 1 and 0 there shows.
constexpr size_t linkTypeAt = 28 + 8;

class RecordFileReaderTest : public testing::Test {
  protected:
    // Writes one record shared by every test: a session at 9600,N,8,1 with DTR, RTS, all 256 byte
    // values and a TXD change, then a second opening at 115200,E,7,2 with "fin".
    static void SetUpTestSuite() {
        folder_ = temporaryFolder();
        path_ = folder_ + "/session.pcapng";
        PortMapping com2{2, "loopback"};
        ASSERT_EQ(record(path_), 1);
        ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
        DTR(1);
        RTS(1);
        sendString(everyByte());
        // Waits for the 256 bytes to come back on the loopback, so they are in the record as
        // received before the port closes.
        readBytes(256, 5000);
        TXD(1);
        DELAY(5);
        TXD(0);
        RTS(0);
        CLOSECOM();
        // A second opening with other settings gives the record a second opening packet to check.
        ASSERT_EQ(openCom("COM2,115200,E,7,2"), 2);
        sendString("fin");
        readBytes(3, 5000);
        CLOSECOM();
        ASSERT_EQ(record(""), 1);
        // The raw bytes are kept so the tests can cut and alter the file in memory.
        bytes_ = readWholeFile(path_);
    }
    static void TearDownTestSuite() {
        // Every name a test may create is unlinked whether or not it exists, so rmdir can remove
        // the folder once it is empty.
        for (const auto& name : {"session.pcapng", "other", "cut.pcapng", "classic.pcap"})
            unlink((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }

    static std::string folder_, path_, bytes_;
};
std::string RecordFileReaderTest::folder_, RecordFileReaderTest::path_,
    RecordFileReaderTest::bytes_;

// Returns the reader's message, or a sentinel that no expected message matches when the reading
// succeeds.
std::string readError(const std::string& bytes) {
    try {
        readRecordBytes(bytes);
    } catch (const RecordReadError& e) {
        return e.what();
    }
    return "read without error";
}

TEST_F(RecordFileReaderTest, ReadsWhatLibpcapAndTsharkRead) {
    const RecordContents read = readRecordFile(path_);
    EXPECT_FALSE(read.cutAt);
    ASSERT_GT(read.packets.size(), 10u);

    // Micro precision makes tv_usec microseconds, so the stamps compare exactly with stampUs.
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap =
        pcap_open_offline_with_tstamp_precision(path_.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
    ASSERT_NE(pcap, nullptr) << error;
    EXPECT_EQ(pcap_datalink(pcap), 250);
    size_t index = 0;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        ASSERT_LT(index, read.packets.size());
        const auto& mine = read.packets[index++];
        EXPECT_EQ(mine.stampUs, int64_t(header->ts.tv_sec) * 1'000'000 + header->ts.tv_usec);
        // Each packet is a 12-byte header followed by its bytes, so "fin" has a caplen of 15. The
        // event is at byte 8 and the lines at byte 9.
        ASSERT_EQ(header->caplen, 12 + mine.data.size());
        EXPECT_EQ(mine.event, data[8]);
        EXPECT_EQ(mine.lines, data[9]);
        EXPECT_EQ(mine.data,
                  std::string(reinterpret_cast<const char*>(data) + 12, header->caplen - 12));
    }
    pcap_close(pcap);
    EXPECT_EQ(index, read.packets.size());

    const Recorded shark = readRecord(path_);
    EXPECT_EQ(shark.status, 0);
    ASSERT_EQ(shark.packets.size(), read.packets.size());
    for (size_t i = 0; i < read.packets.size(); ++i) {
        const auto& mine = read.packets[i];
        // A tolerance of 2 µs absorbs the rounding of tshark's decimal epoch seconds once parsed
        // as a double.
        EXPECT_NEAR(shark.packets[i].time, double(mine.stampUs) / 1e6, 2e-6);
        EXPECT_EQ(shark.packets[i].event, mine.event);
        EXPECT_EQ(shark.packets[i].comment, mine.comment) << "packet " << i;
        EXPECT_EQ(shark.packets[i].data, mine.data);
    }
    EXPECT_EQ(read.packets.front().comment, "Ouverture de COM2 : 9600,N,8,1 (loopback)");
}

// Cut anywhere after its header, a record reads as its whole packets, and
// says where the first broken one starts.
TEST_F(RecordFileReaderTest, ACutRecordGivesItsWholePackets) {
    const RecordContents whole = readRecordBytes(bytes_);
    // Where packet index ends: the next packet's offset, or the file's end for the last packet.
    const auto endOf = [&](size_t index) {
        return index + 1 == whole.packets.size() ? bytes_.size() : whole.packets[index + 1].offset;
    };
    for (size_t size = headerSize; size < bytes_.size(); ++size) {
        const RecordContents cut = readRecordBytes(std::string_view(bytes_).substr(0, size));
        size_t kept = 0;
        while (endOf(kept) <= size) ++kept;
        ASSERT_EQ(cut.packets.size(), kept) << "cut at " << size;
        const uint64_t broken = whole.packets[kept].offset;
        // A cut exactly at a packet boundary breaks nothing. Otherwise the first partial packet's
        // offset is reported: if packet 5 starts at 400, a cut at 410 keeps 5 packets with cutAt
        // 400.
        EXPECT_EQ(cut.cutAt, size == broken ? std::nullopt : std::optional(broken))
            << "cut at " << size;
        if (kept > 0) {
            EXPECT_EQ(cut.packets.back().data, whole.packets[kept - 1].data);
        }
    }
    // tshark agrees on one of them.
    const size_t size = size_t(whole.packets[5].offset) + 10;
    writeWholeFile(folder_ + "/cut.pcapng", bytes_.substr(0, size));
    const Recorded shark = readRecord(folder_ + "/cut.pcapng");
    EXPECT_EQ(shark.status, 2);
    EXPECT_EQ(shark.packets.size(), 5u);
}

TEST_F(RecordFileReaderTest, WhatIsNoRecordIsSaidInWords) {
    std::string otherLink = bytes_;
    otherLink[linkTypeAt] = 1;
    otherLink[linkTypeAt + 1] = 0;
    std::string twoLengths = bytes_;
    // Raises the leading length of the first block after the header by 4 while its trailing copy
    // stays as it was; that block starts at byte 60, which is 28 + 32.
    twoLengths[headerSize + 4] += 4;
    const std::string classic = emptyClassicPcap(folder_ + "/classic.pcap");
    ASSERT_FALSE(classic.empty());
    const struct {
        const char* name;
        std::string bytes;
        const char* words;
    } cases[] = {
        {"empty", "", "fichier vide, pas un enregistrement"},
        {"text", "Ouverture de COM2 : 9600,N,8,1\n", "ni pcapng ni pcap, pas un enregistrement"},
        {"classic pcap", classic,
         "fichier pcap classique (type de lien 1 (Ethernet)), pas un enregistrement pcapng"},
        {"another link type", otherLink,
         "type de lien 1 (Ethernet), pas un enregistrement de ligne série"},
        {"cut in its header", bytes_.substr(0, 40),
         "enregistrement coupé à l'octet 28, avant la description de sa ligne"},
        {"lengths that differ", twoLengths, "bloc à l'octet 60 : ses deux longueurs diffèrent"},
    };
    // The 40-byte case ends inside the interface block that starts at byte 28, hence "coupé à
    // l'octet 28".
    for (const auto& c : cases) EXPECT_EQ(readError(c.bytes), c.words) << c.name;
}

TEST_F(RecordFileReaderTest, FilesThatDoNotReadSayWhy) {
    const auto fileError = [](const std::string& path) -> std::string {
        try {
            readRecordFile(path);
        } catch (const RecordReadError& e) {
            return e.what();
        }
        return "read without error";
    };
    // The reader reports the system's own error texts for a missing path and for a directory.
    EXPECT_EQ(fileError(folder_ + "/none"), "No such file or directory");
    EXPECT_EQ(fileError(folder_), "Is a directory");
}

} // namespace
