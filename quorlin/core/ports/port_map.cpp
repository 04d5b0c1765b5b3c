#include "ports/port_map.h"

#include "ports/port_enumeration.h"

#include <cstdlib>

namespace quorlin {

std::string devicePathOf(int port) {
    const std::string variable = "QUORLIN_COM" + std::to_string(port);
    // Set but empty names no device: it is not a reason to take the default.
    if (const char* mapped = std::getenv(variable.c_str())) return mapped;
    return enumeratedDevice(port);
}

} // namespace quorlin
