// What a record's packets carry besides their bytes, for whoever writes or
// reads a record: the RTAC serial header's event types and control lines.
#pragma once

#include <cstdint>

namespace quorlin {

// The event types of the RTAC serial header.
enum class RecordEvent : uint8_t {
    statusChange = 0x00,
    dataTx = 0x01,
    dataRx = 0x02,
    dataLost = 0x05,
    complete = 0x06,
    framingError = 0x07,
    parityError = 0x08,
    breakReceived = 0x09,
    overflow = 0x0a,
};

// Control-line bits of the RTAC serial header.
struct RecordLines {
    static constexpr uint8_t cts = 0x01, dcd = 0x02, dsr = 0x04, rts = 0x08, dtr = 0x10,
                             ring = 0x20;
};

} // namespace quorlin
