// Which device stands behind COMn.
#pragma once

#include <optional>
#include <string>

namespace quorlin {

// QUORLIN_COMn from the environment (a device path, "loopback", or empty for
// none), else the nth serial port that exists (empty when there is none).
std::string devicePathOf(int port);
// QUORLIN_COMn alone: nothing when the port is numbered by socket.
std::optional<std::string> mappedPathOf(int port);

inline const char* const loopbackName = "loopback";

} // namespace quorlin
