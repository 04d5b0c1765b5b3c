// Which device stands behind COMn.
#pragma once

#include <string>

namespace quorlin {

// QUORLIN_COMn from the environment (a device path, "loopback", or empty for
// none), else /dev/ttyS(n-1).
std::string devicePathOf(int port);

inline const char* const loopbackName = "loopback";

} // namespace quorlin
