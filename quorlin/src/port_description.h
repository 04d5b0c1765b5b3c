// What tells one port from another to a user: the device, its driver and, for
// a USB adapter, its maker, product, serial number and socket.
#pragma once

#include <string>

namespace quorlin {

// Lines separated by "\n": the device as mapped; then what the kernel says of
// it; then a missing permission. Empty for an empty device; the device alone
// when the kernel says nothing of it (a pseudo-terminal). `sysRoot` is "/sys"
// except in tests.
std::string portDescription(const std::string& device, const std::string& sysRoot = "/sys");

} // namespace quorlin
