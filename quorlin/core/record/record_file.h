// A record file: pcapng with one interface of link type 250 (RTAC serial),
// written by hand. Debian 12's libpcap 1.10 writes only classic pcap through
// pcap_dump, which has no packet comments, and the comments are how a record
// says what the event types cannot (an open, a close, a break we send).
//
// Appending never waits on the disk: packets go into a bounded memory buffer,
// which a thread of the file writes out, whole blocks only, at least once a
// second, so that a program killed leaves a file read up to its last packet.
// Only that thread writes, with every signal blocked: a write past the file
// size limit fails with EFBIG instead of raising SIGXFSZ.
#pragma once

#include "record/record_format.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace quorlin {

class RecordFile {
  public:
    // Makes the file at `path` (mode 0600, never over an existing one: then
    // beside it, see recordPathBeside). Null with errno set when it cannot.
    static std::unique_ptr<RecordFile> create(const std::string& path);
    // Writes to `fd` (a pipe, standard output), named `name` in messages, as
    // events come: flushed every few milliseconds, whole blocks only, never
    // taken back. Null with errno set when no memory or thread can be had.
    static std::unique_ptr<RecordFile> onStream(int fd, std::string name);
    // Writes to the FIFO at `path` as events come, never waiting on it:
    // opened without blocking, and again every few milliseconds until a reader
    // comes. What the FIFO has no room for, and all before a reader comes, is
    // dropped by whole packets, counted in a data-lost packet written once the
    // reader takes data again. Its reader gone, the record stops (EPIPE). Null
    // with errno set when it cannot be opened for another reason than having
    // no reader yet.
    static std::unique_ptr<RecordFile> onFifo(const std::string& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Adds one packet, stamped now, or at `atSteadyNs` (the steady clock) for
    // what happened before; never before the packet ahead of it, so that
    // stamps keep the file's order. Beyond the buffer's bound the packet is
    // dropped, and counted in a data-lost packet written before the next.
    void append(RecordEvent event, uint8_t lines, std::string_view data,
                std::string_view comment = {}, std::optional<int64_t> atSteadyNs = {});
    // Writes what is left and closes. False when the file is not whole.
    bool finish();
    // In a child of fork: drops what waits, unwritten, closes the file at
    // once and forgets the flusher, which is not there.
    void abandon();
    // 0, or the errno that stopped writing.
    int error() const;
    const std::string& path() const { return path_; }
    // Bytes written and waiting to be.
    uint64_t size() const;
    // True once a stream's reader has gone (a pipe's read end closed), even
    // before a write finds it.
    bool readerGone() const;
    // Whether a reader watches it as it is written (a stream, a FIFO).
    bool live() const { return output_ != Output::file; }

  private:
    enum class Output { file, stream, fifo };
    RecordFile(int fd, std::string path, Output output);
    void addBlock(RecordEvent event, uint8_t lines, std::string_view data, std::string_view comment,
                  std::optional<int64_t> atSteadyNs = {});
    void flushLoop();
    void writeOut(const std::string& blocks);
    void writeToFifo(const std::string& blocks);
    void dropForFifo(const std::string& blocks, size_t from);
    std::string fifoMissedBlock() const;
    void stopOnError(int error);

    // Set by the flusher when a FIFO's reader comes.
    std::atomic<int> fd_;
    const std::string path_;
    const Output output_;
    // Real time taken once at the start, plus the monotonic clock's time
    // since: stamps to the microsecond that never go back, whatever the
    // system clock does meanwhile.
    const int64_t startRealUs_;
    const int64_t startSteadyNs_;
    int64_t lastStampNs_; // the steady clock's time of the last packet
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    uint64_t droppedPackets_ = 0;
    int error_ = 0;
    bool stopping_ = false;
    off_t written_ = 0;
    // A FIFO's, the flusher's own: what is left of a block the FIFO took part
    // of (at first the file's header), and what was dropped since the last
    // data-lost packet, with the stamp and lines of the last dropped.
    std::string fifoCarry_;
    uint64_t fifoMissedPackets_ = 0, fifoMissedBytes_ = 0;
    int64_t fifoMissedStampUs_ = 0;
    uint8_t fifoMissedLines_ = 0;
    bool fifoMissedBeforeReader_ = false;
    std::thread flusher_;
};

// Where a record asked for at `path` goes when `path` exists: the process id
// added before the extension ("trace.pcapng" -> "trace-<pid>.pcapng", "trace"
// -> "trace-<pid>"); `attempt` above 1 adds it too ("trace-<pid>-2.pcapng").
std::string recordPathBeside(const std::string& path, int attempt);

} // namespace quorlin
