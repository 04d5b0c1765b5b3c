// What tells one port from another to a user: the device, its driver and, for
// a USB adapter, its maker, product, serial number and socket.
#pragma once

#include "ports/open_refusal.h"

#include <string>

namespace quorlin {

// Lines separated by "\n": the device as mapped; then what the kernel says of
// it, or why OPENCOM would refuse it (missing, not a terminal); then that it
// is open here as COM`openHereAs` (0: it is not), or the processes that hold
// it, what the last open here met (`lastRefusal`), and a missing permission.
// Empty for an empty device; the device alone when the kernel says nothing of
// it (a pseudo-terminal). `sysRoot` is "/sys" except in tests.
std::string portDescription(const std::string& device, int openHereAs = 0,
                            const std::string& sysRoot = "/sys",
                            OpenRefusal lastRefusal = OpenRefusal::none);

// What the description says beyond the device itself, on one line ("; "
// between its lines): why a program could not open it.
std::string obstaclesOf(const std::string& device, OpenRefusal lastRefusal);

// What the kernel says of a device on one line (its driver, and an adapter's
// maker, product and serial number), for a list of ports; empty when it says
// nothing or there is no such device. Never opens it.
std::string portProduct(const std::string& device, const std::string& sysRoot = "/sys");

} // namespace quorlin
