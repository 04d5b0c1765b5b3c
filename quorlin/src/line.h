// One open port: a device or the loopback plug. Any call that reports the
// device gone (false or -1) leaves the line unusable; the caller drops it.
#pragma once

#include "byte_queue.h"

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
    // Bytes written and not yet on the line; -1 gone.
    virtual long pendingOutput() = 0;
    // Drops what waits in both directions.
    virtual bool discard() = 0;
    virtual bool setBreak(bool on) = 0;
    // `bit` is ModemBits::dtr or ModemBits::rts.
    virtual bool setOutput(int bit, bool on) = 0;
    // ModemBits of the lines; 0 where there are none; -1 gone.
    virtual int modemBits() = 0;
    // What it can tell of its losses; nothing, for a line that cannot.
    virtual LineErrorCounts errors() { return {}; }
};

} // namespace quorlin
