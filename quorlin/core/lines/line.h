// One open port: a device or the loopback plug. Any call that reports the
// device gone (false or -1) leaves the line unusable; the caller drops it.
#pragma once

#include "byte_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorlin {

// What a line lost or saw go wrong since it was opened. Counts wrap at 2^32.
struct LineErrorCounts {
    uint32_t kernelDropped = 0, libraryDropped = 0, framing = 0, parity = 0, breaks = 0;
};

// Modem-line bits, as TIOCMGET gives them.
struct ModemBits {
    static constexpr int dtr = 0x002, rts = 0x004, cts = 0x020, dcd = 0x040, ri = 0x080,
                         dsr = 0x100;
};

// What a line received in error, reported before the bytes that follow it.
enum class ReceiveError { breakReceived, framing, parity };

// What a line sees happen, reported as it happens to a record of the line.
// Called from the routines' thread and from any thread a line runs itself.
class LineEvents {
  public:
    virtual ~LineEvents() = default;
    // Bytes taken from the device, as the routines will return them.
    virtual void received(const char* data, size_t size) = 0;
    // The same, reported after they arrived, at `arrivedNs` on the steady
    // clock, by a line that knows when.
    virtual void receivedAt(const char* data, size_t size, int64_t /*arrivedNs*/) {
        received(data, size);
    }
    // Bytes the device took to send.
    virtual void sent(const char* data, size_t size) = 0;
    // The same, told by a line that knows when it took them, at `takenNs` on
    // the steady clock.
    virtual void sentAt(const char* data, size_t size, int64_t /*takenNs*/) { sent(data, size); }
    // A break, or a framing or parity error on the next byte received.
    virtual void receiveError(ReceiveError error) = 0;
    // The input lines are now `bits` (ModemBits), seen by a watcher of the
    // lines; `missed` changes came and went between two of its looks.
    virtual void inputsChanged(int bits, uint32_t missed) = 0;
    // The line's loss counts as they stand after the bytes reported so far;
    // a count that rose since the last ones is a loss at this point.
    virtual void errorsCounted(const LineErrorCounts& counts) = 0;
    // The device went away (a board reset, an adapter pulled out), seen by a
    // line that reads by itself, before any routine finds it.
    virtual void deviceGone() {}
};

class Line {
  public:
    virtual ~Line() = default;

    // Appends what has arrived to `into`, as much as it has room for; the
    // rest waits in the device.
    virtual bool receive(ByteQueue& into) = 0;
    // Takes what it can at once: the count, 0 when the line is full, -1 gone.
    virtual long writeSome(const char* data, size_t size) = 0;
    // Wait until writing may progress or the deadline.
    virtual bool waitWritable(int64_t deadlineNs) = 0;
    // Wait until something arrives or the deadline.
    virtual bool waitReadable(int64_t deadlineNs) = 0;
    // False once nothing more can arrive, though the line is not gone (a
    // server that ended its sending and still takes ours).
    virtual bool receiving() const { return true; }
    // True once what writeSome takes goes nowhere, counted as the library's
    // dropped bytes, instead of onto the line (a server that takes no more).
    virtual bool dropsWrites() const { return false; }
    // True for a line that tells its events itself of what writeSome takes,
    // so that they come before the same bytes received back.
    virtual bool reportsSending() const { return false; }
    // Bytes written and not yet on the line; -1 gone.
    virtual long pendingOutput() = 0;
    // Drops what waits in both directions.
    virtual bool discard() = 0;
    virtual bool setBreak(bool on) = 0;
    // `bit` is ModemBits::dtr or ModemBits::rts.
    virtual bool setOutput(int bit, bool on) = 0;
    // ModemBits of the lines; 0 where there are none; -1 gone.
    virtual int modemBits() = 0;
    // False where there are no modem lines to set (a pseudo-terminal, once it
    // said so; raw TCP), so that a record shows none set.
    virtual bool hasModemLines() const { return true; }
    // True where the outputs drive the inputs with nothing between (the
    // loopback plug): the inputs then change with an output, and are known
    // without a watcher.
    virtual bool loopsOutputsToInputs() const { return false; }
    // What it can tell of its losses; nothing, for a line that cannot.
    virtual LineErrorCounts errors() { return {}; }
    // Reports to `events` from now on; nullptr: to no one. A line that can
    // watch its input lines does so while it reports.
    virtual void report(LineEvents* events) { events_ = events; }
    // Called by a line's own reader, under the routines' lock, once the
    // device has gone: lets go of it at once (a USB device keeps its name
    // only when nothing holds the old one), and every later call reports it
    // gone.
    virtual void releaseGone() {}
    // Whether releaseGone let go of the device.
    virtual bool released() const { return false; }
    // In a child of fork: closes the descriptors it holds at once, without
    // touching the device (its flags and lock are the parent's too), and
    // forgets its threads, which are not there; it is then destroyed as
    // usual and touches nothing.
    virtual void abandon() {}
    // Whom it reports to: nullptr without a record.
    LineEvents* events() const { return events_.load(std::memory_order_acquire); }

  protected:
    std::atomic<LineEvents*> events_{nullptr};
};

} // namespace quorlin
