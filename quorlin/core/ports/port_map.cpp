#include "ports/port_map.h"

#include "ports/port_enumeration.h"

#include <cstdlib>

namespace quorlin {

std::optional<std::string> mappedPathOf(int port) {
    const std::string variable = "QUORLIN_COM" + std::to_string(port);
    if (const char* mapped = std::getenv(variable.c_str())) return mapped;
    return std::nullopt;
}

std::string devicePathOf(int port) {
    // Set but empty names no device: it is not a reason to take the default.
    if (std::optional<std::string> mapped = mappedPathOf(port)) return *mapped;
    return enumeratedDevice(port);
}

} // namespace quorlin
