#include "record/record_file.h"

#include "library_thread.h"
#include "record/french_error.h"
#include "record/pcapng_format.h"
#include "record/utf8_cut.h"
#include "standard_error.h"
#include "steady_clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Written out sooner than the second once this much waits.
constexpr size_t flushSize = 64 * 1024;
// A stream is read live: what waits goes out this often.
constexpr auto streamFlushPeriod = std::chrono::milliseconds(5);
// Packets beyond this much waiting are dropped rather than kept.
constexpr size_t pendingLimit = 4 * 1024 * 1024;
// Names tried beside an existing file before giving up.
constexpr int attemptsBeside = 100;

using namespace pcapng;

// Blocks in the writer's byte order, which the section header's magic tells.
void put32(std::string& out, uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), 4);
}
void put16(std::string& out, uint16_t value) {
    out.append(reinterpret_cast<const char*>(&value), 2);
}
void putBigEndian32(std::string& out, uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}
size_t padded(size_t size) {
    return (size + 3) & ~size_t(3);
}
void pad(std::string& out, size_t size) {
    out.append(padded(size) - size, '\0');
}
void putOption(std::string& out, uint16_t code, std::string_view value) {
    put16(out, code);
    put16(out, uint16_t(value.size()));
    out.append(value);
    pad(out, value.size());
}

// Type, length, body, length again.
void putBlock(std::string& out, uint32_t type, const std::string& body) {
    const auto total = uint32_t(body.size() + 12);
    put32(out, type);
    put32(out, total);
    out += body;
    put32(out, total);
}

std::string fileHeader() {
    std::string out, body;
    put32(body, byteOrderMagic);
    put16(body, 1);
    put16(body, 0);
    put32(body, 0xFFFFFFFF); // section length not given
    put32(body, 0xFFFFFFFF);
    putBlock(out, sectionHeaderType, body);
    body.clear();
    put16(body, linkTypeRtacSerial);
    put16(body, 0);
    put32(body, 0);                                                          // no snapshot length
    putOption(body, optionTimestampResolution, std::string_view("\x06", 1)); // microseconds
    putOption(body, optionEnd, {});
    putBlock(out, interfaceType, body);
    return out;
}

// One Enhanced Packet Block: the RTAC header, the bytes, the comment if any.
void putPacket(std::string& out, int64_t stampUs, RecordEvent event, uint8_t lines,
               std::string_view data, std::string_view comment) {
    // An option's length is 16 bits.
    comment = comment.substr(0, utf8CutLength(comment, 0xFFFF));
    const size_t captured = rtacHeaderSize + data.size();
    // Seven words, the data, the options, the length again.
    const size_t total =
        32 + padded(captured) + (comment.empty() ? 0 : 4 + padded(comment.size()) + 4);
    out.reserve(out.size() + total);
    put32(out, enhancedPacketType);
    put32(out, uint32_t(total));
    put32(out, 0); // interface
    put32(out, uint32_t(uint64_t(stampUs) >> 32));
    put32(out, uint32_t(uint64_t(stampUs)));
    put32(out, uint32_t(captured));
    put32(out, uint32_t(captured));
    putBigEndian32(out, uint32_t(stampUs / 1'000'000));
    putBigEndian32(out, uint32_t(stampUs % 1'000'000));
    const char header[4] = {char(event), char(lines), 0, 0};
    out.append(header, 4);
    out.append(data);
    pad(out, captured);
    if (!comment.empty()) {
        putOption(out, optionComment, comment);
        putOption(out, optionEnd, {});
    }
    put32(out, uint32_t(total));
}

int64_t realTimeUs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The name is taken: a file, or a symbolic link (O_NOFOLLOW's ELOOP), left
// alone as a file would be. An ELOOP of a loop in the folders is an error.
bool taken(int openError, const std::string& path) {
    struct stat named {};
    return openError == EEXIST ||
           (openError == ELOOP && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode));
}

int createExclusively(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The umask may have taken more away than 0600 leaves.
    if (fd >= 0) fchmod(fd, 0600);
    return fd;
}

// Where an Enhanced Packet Block holds its stamp, its captured length and its
// bytes, and the RTAC header its lines.
constexpr size_t packetStampHigh = 12, packetStampLow = 16, packetCaptured = 20, packetData = 28;
constexpr size_t rtacLines = 9;

uint32_t word(const std::string& blocks, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, blocks.data() + at, 4);
    return value;
}
uint32_t blockLength(const std::string& blocks, size_t at) {
    return word(blocks, at + 4);
}

// Opened only with a reader there (else ENXIO), and never to wait on it.
int openFifo(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISFIFO(opened.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// How much of `blocks`, up to `size`, is whole blocks.
size_t wholeBlocks(const std::string& blocks, size_t size) {
    size_t whole = 0;
    for (;;) {
        if (whole + 8 > size) return whole;
        const uint32_t length = blockLength(blocks, whole);
        if (whole + length > size) return whole;
        whole += length;
    }
}

} // namespace

std::string recordPathBeside(const std::string& path, int attempt) {
    const size_t nameStart = path.rfind('/') + 1; // 0 without a folder
    const size_t dot = path.rfind('.');
    // Appended piece by piece: GCC 12 warns falsely of an overlap in
    // "-" + std::string.
    std::string added(1, '-');
    added += std::to_string(getpid());
    if (attempt > 1) (added += '-') += std::to_string(attempt);
    // A name's leading dot starts no extension (".trace"), nor does a dot
    // whose extension leaves no room for the addition.
    size_t extension = dot != std::string::npos && dot > nameStart ? dot : path.size();
    if (path.size() - extension + added.size() > NAME_MAX) extension = path.size();
    // A name already near the longest a folder takes loses the end of its
    // stem, on a whole character, so that the new one fits.
    const std::string_view stem(path.data() + nameStart, extension - nameStart);
    const size_t room =
        NAME_MAX - std::min<size_t>(NAME_MAX, added.size() + path.size() - extension);
    const size_t kept = utf8CutLength(stem, room);
    return path.substr(0, nameStart + kept) + added + path.substr(extension);
}

std::unique_ptr<RecordFile> RecordFile::create(const std::string& path) {
    std::string chosen = path;
    int fd = createExclusively(chosen);
    for (int attempt = 1; fd < 0 && taken(errno, chosen) && attempt <= attemptsBeside; ++attempt) {
        chosen = recordPathBeside(path, attempt);
        fd = createExclusively(chosen);
    }
    if (fd < 0) {
        if (taken(errno, chosen)) errno = EEXIST;
        return nullptr;
    }
    try {
        return std::unique_ptr<RecordFile>(new RecordFile(fd, chosen, Output::file));
    } catch (...) {
        close(fd);
        unlink(chosen.c_str());
        errno = ENOMEM;
        return nullptr;
    }
}

std::unique_ptr<RecordFile> RecordFile::onStream(int fd, std::string name) {
    try {
        return std::unique_ptr<RecordFile>(new RecordFile(fd, std::move(name), Output::stream));
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

std::unique_ptr<RecordFile> RecordFile::onFifo(const std::string& path) {
    const int fd = openFifo(path);
    if (fd < 0 && errno != ENXIO) return nullptr;
    try {
        return std::unique_ptr<RecordFile>(new RecordFile(fd, path, Output::fifo));
    } catch (...) {
        if (fd >= 0) close(fd);
        errno = ENOMEM;
        return nullptr;
    }
}

// A FIFO's reader may come at any time: the header waits for it, never
// dropped with the packets.
RecordFile::RecordFile(int fd, std::string path, Output output)
    : fd_(fd), path_(std::move(path)), output_(output), startRealUs_(realTimeUs()),
      startSteadyNs_(steady::nowNs()), lastStampNs_(startSteadyNs_),
      pending_(output == Output::fifo ? std::string() : fileHeader()),
      fifoCarry_(output == Output::fifo ? fileHeader() : std::string()),
      flusher_(startLibraryThread([this] { flushLoop(); })) {}

RecordFile::~RecordFile() {
    finish();
}

void RecordFile::append(RecordEvent event, uint8_t lines, std::string_view data,
                        std::string_view comment, std::optional<int64_t> atSteadyNs) {
    std::lock_guard lock(mutex_);
    if (stopping_ || error_ != 0) return;
    try {
        if (droppedPackets_ > 0 && pending_.size() < pendingLimit) {
            const std::string count =
                std::to_string(droppedPackets_) +
                (droppedPackets_ == 1 ? " paquet non enregistré" : " paquets non enregistrés") +
                " (mémoire de l'enregistrement pleine)";
            addBlock(RecordEvent::dataLost, lines, {}, count);
            droppedPackets_ = 0;
        }
        if (pending_.size() + data.size() + comment.size() > pendingLimit) {
            ++droppedPackets_;
            return;
        }
        addBlock(event, lines, data, comment, atSteadyNs);
    } catch (...) {
        ++droppedPackets_;
        return;
    }
    if (pending_.size() >= flushSize) wake_.notify_one();
}

// Stamped under the lock, so that stamps follow the file's order.
void RecordFile::addBlock(RecordEvent event, uint8_t lines, std::string_view data,
                          std::string_view comment, std::optional<int64_t> atSteadyNs) {
    lastStampNs_ = std::max(lastStampNs_, atSteadyNs ? *atSteadyNs : steady::nowNs());
    putPacket(pending_, startRealUs_ + (lastStampNs_ - startSteadyNs_) / 1000, event, lines, data,
              comment);
}

void RecordFile::flushLoop() {
    std::string blocks;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (output_ != Output::file)
            wake_.wait_for(lock, streamFlushPeriod, [this] { return stopping_; });
        else
            wake_.wait_for(lock, std::chrono::seconds(1),
                           [this] { return stopping_ || pending_.size() >= flushSize; });
        blocks.clear();
        blocks.swap(pending_);
        const bool last = stopping_;
        lock.unlock();
        // A FIFO is seen to every turn: its reader may come or go.
        if (output_ == Output::fifo)
            writeToFifo(blocks);
        else if (!blocks.empty())
            writeOut(blocks);
        lock.lock();
        if (last && pending_.empty()) return;
    }
}

// A write cut short is taken back to its last whole block, so that the file
// ends on its last whole packet.
void RecordFile::writeOut(const std::string& blocks) {
    {
        std::lock_guard lock(mutex_);
        if (error_ != 0) return;
    }
    size_t done = 0;
    while (done < blocks.size()) {
        const ssize_t n = write(fd_, blocks.data() + done, blocks.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : EIO;
        if (output_ == Output::file) {
            // Should this fail too, the file ends in a cut packet, which
            // readers skip.
            const off_t kept = written_ + off_t(wholeBlocks(blocks, done));
            [[maybe_unused]] const int cut = ftruncate(fd_, kept);
            // A file that could not take even its header (a full disk) is no
            // record: it is not left behind empty.
            if (kept == 0) unlink(path_.c_str());
        }
        return stopOnError(error);
    }
    std::lock_guard lock(mutex_);
    written_ += off_t(done);
}

void RecordFile::stopOnError(int error) {
    // Told before the state shows it, outside the lock: appending never
    // waits on the message.
    tellStandardError({"quorlin : l'enregistrement de la ligne dans ", path_,
                       " s'arrête : ", frenchErrorText(error), "\n"});
    std::lock_guard lock(mutex_);
    error_ = error;
    pending_.clear();
}

// Whole blocks only, so that a reader never sees a cut packet: up to
// PIPE_BUF at a time, which a pipe takes whole or not at all; a larger block
// alone, its rest finished at the next turns before anything else.
void RecordFile::writeToFifo(const std::string& blocks) {
    {
        std::lock_guard lock(mutex_);
        if (error_ != 0) return;
    }
    if (fd_ < 0) {
        const int fd = openFifo(path_);
        if (fd < 0 && errno != ENXIO) return stopOnError(errno);
        if (fd < 0) return dropForFifo(blocks, 0);
        fd_ = fd;
    }
    while (!fifoCarry_.empty()) {
        const ssize_t n = write(fd_, fifoCarry_.data(), fifoCarry_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return dropForFifo(blocks, 0);
        if (n < 0) return stopOnError(errno);
        fifoCarry_.erase(0, size_t(n));
        std::lock_guard lock(mutex_);
        written_ += off_t(n);
    }
    const std::string out = fifoMissedBlock() + blocks;
    if (out.empty()) {
        // Gone while the line is quiet: said now, not at the next packet.
        pollfd fifo{fd_, 0, 0};
        if (poll(&fifo, 1, 0) == 1 && (fifo.revents & POLLERR)) stopOnError(EPIPE);
        return;
    }
    const size_t missed = out.size() - blocks.size();
    size_t done = 0;
    while (done < out.size()) {
        size_t end = done + blockLength(out, done);
        while (end < out.size() && end + blockLength(out, end) - done <= PIPE_BUF)
            end += blockLength(out, end);
        const ssize_t n = write(fd_, out.data() + done, end - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0) return stopOnError(errno);
        if (size_t(n) < end - done)
            fifoCarry_.assign(out, done + size_t(n), end - done - size_t(n));
        {
            std::lock_guard lock(mutex_);
            written_ += off_t(n);
        }
        done = end;
        if (!fifoCarry_.empty()) break;
    }
    // The data-lost packet, when there was one, went out first.
    if (done > 0) fifoMissedPackets_ = fifoMissedBytes_ = 0;
    dropForFifo(out, std::max(done, missed));
}

// Counts the packets of `blocks` from `from` on, which are not written.
void RecordFile::dropForFifo(const std::string& blocks, size_t from) {
    for (size_t at = from; at < blocks.size(); at += blockLength(blocks, at)) {
        if (fifoMissedPackets_ == 0) fifoMissedBeforeReader_ = fd_ < 0;
        ++fifoMissedPackets_;
        fifoMissedBytes_ += word(blocks, at + packetCaptured) - rtacHeaderSize;
        fifoMissedStampUs_ = int64_t(uint64_t(word(blocks, at + packetStampHigh)) << 32 |
                                     word(blocks, at + packetStampLow));
        fifoMissedLines_ = uint8_t(blocks[at + packetData + rtacLines]);
    }
}

// Stamped as the last packet dropped, so that stamps keep the order.
std::string RecordFile::fifoMissedBlock() const {
    std::string block;
    if (fifoMissedPackets_ == 0) return block;
    const std::string words =
        std::to_string(fifoMissedPackets_) +
        (fifoMissedPackets_ == 1 ? " paquet non enregistré (" : " paquets non enregistrés (") +
        std::to_string(fifoMissedBytes_) +
        (fifoMissedBytes_ <= 1 ? " octet de la ligne) : " : " octets de la ligne) : ") +
        (fifoMissedBeforeReader_ ? "la FIFO n'avait pas encore de lecteur"
                                 : "le lecteur de la FIFO ne suivait pas");
    putPacket(block, fifoMissedStampUs_, RecordEvent::dataLost, fifoMissedLines_, {}, words);
    return block;
}

bool RecordFile::finish() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return error_ == 0;
        stopping_ = true;
    }
    wake_.notify_one();
    if (flusher_.joinable()) flusher_.join();
    // On the disk before the record is called whole: a close or a sync that
    // fails (a network file system, a full disk) means it may not be. None
    // in a child of fork, which lets the parent's file go.
    bool synced = true, closed = true;
    int syncError = 0, closeError = 0;
    if (fd_ >= 0) {
        synced = fsync(fd_) == 0 || errno == EINVAL;
        syncError = errno;
        closed = close(fd_) == 0;
        closeError = errno;
    }
    std::lock_guard lock(mutex_);
    if (error_ == 0 && !synced) error_ = syncError;
    if (error_ == 0 && !closed) error_ = closeError;
    return error_ == 0;
}

void RecordFile::abandon() {
    forgetLibraryThread(flusher_);
    // Their storage reused: the flusher that may hold or wait on them is not
    // there, and destroying them would wait for it.
    new (&mutex_) std::mutex;
    new (&wake_) std::condition_variable;
    close(fd_);
    fd_ = -1;
    pending_.clear();
    stopping_ = true;
}

uint64_t RecordFile::size() const {
    std::lock_guard lock(mutex_);
    return uint64_t(written_) + pending_.size();
}

bool RecordFile::readerGone() const {
    if (output_ != Output::stream || fd_ < 0) return false;
    pollfd output{fd_, 0, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & POLLERR);
}

int RecordFile::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace quorlin
