// The parts of the pcapng format that the record's writer and reader share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlin::pcapng {

constexpr uint32_t sectionHeaderType = 0x0A0D0D0A;
constexpr uint32_t interfaceType = 1;
constexpr uint32_t enhancedPacketType = 6;
constexpr uint32_t byteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t linkTypeRtacSerial = 250;
constexpr uint16_t optionEnd = 0, optionComment = 1, optionTimestampResolution = 9;
// Before each packet's bytes: its stamp, event type, lines and footer.
constexpr size_t rtacHeaderSize = 12;

} // namespace quorlin::pcapng
