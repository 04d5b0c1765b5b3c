/*
 * Records a tap between two ports: each Side takes one port's reports and feeds its bytes to a
 * shared FrameCutter, whose packets write() appends to the file. Cutter calls, lines_ updates and
 * appends all happen under mutex_, and each event flushes the cutter first, so bytes received
 * before an event stay before it in the file. A caller may alternate tick, to end due packets, and
 * waitUntil, to sleep until the next end; received cuts that sleep short when a packet starts on a
 * live file. stop adds the final event before finishing the file.
 */
#include "tap_record.h"

#include "record/port_words.h"
#include "steady_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorlin {

namespace {

std::string bytesLost(uint32_t count, const char* where, int port) {
    return std::to_string(count) + (count == 1 ? " octet perdu par " : " octets perdus par ") +
           where + " sur " + portName(port);
}

} // namespace

TapRecord::TapRecord(std::unique_ptr<RecordFile> file, int64_t gapNs, int portA, int portB)
    : file_(std::move(file)),
      cutter_(gapNs, [this](FrameCutter::Packet&& p) { write(std::move(p)); }),
      sides_{{*this, 0, portA}, {*this, 1, portB}} {}

void TapRecord::follow(int which, Line& line, std::string_view words) {
    // Read before the lock: on a USB adapter it is a transfer, which the
    // other port's reports must not wait for.
    const int bits = line.modemBits();
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // A reading of zero or below leaves lines_ as it was.
        if (bits > 0) inputs(which, bits);
        cutter_.flush();
        file_->append(RecordEvent::statusChange, lines_, {}, words);
    }
    sides_[which].countsFrom(line.errors());
    line.report(&sides_[which]);
}

void TapRecord::note(std::string_view words) {
    const std::lock_guard<std::mutex> hold(mutex_);
    event(RecordEvent::statusChange, words);
}

std::optional<int64_t> TapRecord::tick(int64_t nowNs) {
    const std::lock_guard<std::mutex> hold(mutex_);
    cutter_.tick(nowNs);
    return cutter_.nextEndNs();
}

void TapRecord::waitUntil(int64_t untilNs) {
    std::unique_lock<std::mutex> hold(mutex_);
    // One may have started since the caller last looked.
    const std::optional<int64_t> endNs = cutter_.nextEndNs();
    // Wakes at the earlier of the next packet end and untilNs; a notify or spurious wake returns
    // sooner, and nothing is ended here.
    const int64_t wakeNs = endNs ? std::min(*endNs, untilNs) : untilNs;
    started_.wait_until(hold,
                        std::chrono::steady_clock::time_point{std::chrono::nanoseconds(wakeNs)});
}

bool TapRecord::stop() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        event(RecordEvent::complete, {});
    }
    // Finished outside the lock, after the complete event has flushed the last packets.
    return file_->finish();
}

void TapRecord::inputs(int which, int bits) {
    uint8_t mask = 0, value = 0;
    if (which == 0) {
        // Device A's RTS and DTR, wired to port A's CTS and DSR.
        mask = RecordLines::rts | RecordLines::dtr;
        value = uint8_t(((bits & ModemBits::cts) ? RecordLines::rts : 0) |
                        ((bits & ModemBits::dsr) ? RecordLines::dtr : 0));
    } else {
        mask = RecordLines::cts | RecordLines::dsr | RecordLines::dcd | RecordLines::ring;
        value = uint8_t(((bits & ModemBits::cts) ? RecordLines::cts : 0) |
                        ((bits & ModemBits::dsr) ? RecordLines::dsr : 0) |
                        ((bits & ModemBits::dcd) ? RecordLines::dcd : 0) |
                        ((bits & ModemBits::ri) ? RecordLines::ring : 0));
    }
    // Replaces only this side's bits: with rts set and side 0 reporting DSR alone, rts clears and
    // dtr sets.
    lines_ = uint8_t((lines_ & ~mask) | value);
}

void TapRecord::event(RecordEvent event, std::string_view words) {
    cutter_.flush();
    file_->append(event, lines_, {}, words);
}

void TapRecord::write(FrameCutter::Packet&& packet) {
    // The packet keeps its first byte's time but carries the lines as they stand when it ends.
    file_->append(packet.direction == 0 ? RecordEvent::dataTx : RecordEvent::dataRx, lines_,
                  packet.bytes, {}, packet.firstNs);
}

void TapRecord::Side::received(const char* data, size_t size) {
    // Timed before the lock, so waiting on the other port's reports does not date these bytes
    // late.
    const int64_t now = steady::nowNs();
    const std::lock_guard<std::mutex> hold(record_.mutex_);
    // A live reader sees a packet at its end; a file waits for the next look.
    const bool wake = record_.file_->live() && !record_.cutter_.nextEndNs();
    record_.cutter_.add(which_, {data, size}, now);
    if (wake) record_.started_.notify_one();
}

void TapRecord::Side::receiveError(ReceiveError error) {
    const std::lock_guard<std::mutex> hold(record_.mutex_);
    const std::string mark = portName(port_);
    switch (error) {
    case ReceiveError::breakReceived:
        return record_.event(RecordEvent::breakReceived, mark);
    case ReceiveError::framing:
        return record_.event(RecordEvent::framingError, mark);
    case ReceiveError::parity:
        return record_.event(RecordEvent::parityError, mark);
    }
}

void TapRecord::Side::inputsChanged(int bits, uint32_t missed) {
    const std::lock_guard<std::mutex> hold(record_.mutex_);
    if (missed > 0)
        record_.event(RecordEvent::dataLost,
                      std::to_string(missed) + " changement(s) des lignes d'entrée non vu(s) sur " +
                          portName(port_));
    const uint8_t before = record_.lines_;
    record_.inputs(which_, bits);
    // A change on a line this side does not record writes no event.
    if (record_.lines_ != before) record_.event(RecordEvent::statusChange, {});
}

void TapRecord::Side::errorsCounted(const LineErrorCounts& counts) {
    const std::lock_guard<std::mutex> hold(record_.mutex_);
    // Counts wrap at 2^32: the difference is still right.
    if (const uint32_t rise = counts.kernelDropped - counts_.kernelDropped; rise > 0)
        record_.event(RecordEvent::overflow, bytesLost(rise, "le noyau", port_));
    if (const uint32_t rise = counts.libraryDropped - counts_.libraryDropped; rise > 0)
        record_.event(RecordEvent::overflow, bytesLost(rise, "la bibliothèque", port_));
    counts_ = counts;
}

void TapRecord::Side::deviceGone() {
    const std::lock_guard<std::mutex> hold(record_.mutex_);
    record_.event(RecordEvent::statusChange, portName(port_) + " perdu");
}

int64_t frameGapNs(const LineSettings& settings) {
    // Zero makes the cutter keep each chunk as it came; above 19200 baud the gap is Modbus RTU's
    // fixed 1.75 ms.
    if (settings.baud == 0) return 0;
    if (settings.baud > 19200) return 1'750'000;
    // Otherwise 3.5 characters, rounded up: a frameHalfBits of 22 at 9600 baud gives 4010417 ns.
    return int64_t(std::ceil(3.5 * frameHalfBits(settings) / 2 / settings.baud * 1e9));
}

} // namespace quorlin
