// 8-bit text both ways: bytes must come back unchanged; any text converts.
#include "eight_bit_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (toEightBit(fromEightBit(bytes)) != bytes) __builtin_trap();
    if (shownText(bytes).size() != bytes.size()) __builtin_trap();
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    if (toEightBit(text).size() > text.size()) __builtin_trap();
    return 0;
}
