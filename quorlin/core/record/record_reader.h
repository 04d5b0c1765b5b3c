// Reads a record file back: the pcapng blocks the record writer makes (a
// section header, interfaces of link type 250, enhanced packet blocks whose
// data starts with the 12-byte RTAC serial header), with the comments that
// libpcap does not show. Not part of the library: the tools link it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

struct RecordPacket {
    int64_t stampUs = 0; // microseconds since the epoch
    uint8_t event = 0;   // RecordEvent
    uint8_t lines = 0;   // RecordLines bits
    std::string data;    // the bytes after the RTAC serial header
    std::string comment; // the packet's comments, joined by "\n"
    uint64_t offset = 0; // where its block starts in the file
};

struct RecordContents {
    std::vector<RecordPacket> packets;
    // Set when the file ends inside a block: where its last whole block ends.
    std::optional<uint64_t> cutAt;
};

// What is not a record, or a record broken inside, in words.
class RecordReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The packets of a record held in memory. Throws RecordReadError.
RecordContents readRecordBytes(std::string_view bytes);
// The largest record file read: a few hours of a busy line. Its packets
// take about twice as much memory again.
constexpr uint64_t recordFileMost = uint64_t(256) << 20;

// The packets of the record file at `path`: a regular file (not a FIFO, a
// device or a folder) of at most recordFileMost bytes. Throws
// RecordReadError, whose words do not repeat the path.
RecordContents readRecordFile(const std::string& path);

} // namespace quorlin
