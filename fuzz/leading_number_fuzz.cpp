// The leading-number value and conversion_hexa on any text.
#include "conversion_hexa.h"
#include "leading_number.h"

#include <cstddef>
#include <cstdint>

// Feeds any bytes, as UTF-8 text, to the leading-number value and to conversion_hexa, and traps
// when the conversion gives an empty string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    leadingNumberValue(text);
    const QString decimal = conversion_hexa(text);
    if (decimal.isEmpty()) __builtin_trap();
    return 0;
}
