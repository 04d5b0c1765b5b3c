// The line-settings text of OPENCOM: anything accepted must be usable, and
// has at most six fields. Run with long inputs (scripts/fuzz): an absurd length
// must cost no more than a scan.
#include "line_settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto settings =
        quorlin::parseLineSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!settings) return 0;
    if (std::count(data, data + size, ',') > 5) __builtin_trap();
    const bool usable = settings->port >= 1 && settings->port <= 255 && settings->baud > 0 &&
                        settings->dataBits >= 5 && settings->dataBits <= 8 &&
                        quorlin::frameHalfBits(*settings) >= 14;
    if (!usable) __builtin_trap();
    return 0;
}
