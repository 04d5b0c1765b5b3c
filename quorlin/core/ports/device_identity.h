// What tells that a device which came back is the one that went: a board that
// resets, or an adapter pulled out and plugged in again.
#pragma once

#include <string>

namespace quorlin {

struct DeviceIdentity {
    std::string mapped; // the path QUORLIN_COMn names, if it names one
    std::string socket; // else the device behind the tty, under the sysfs root
    std::string serial; // and its USB serial number, if it has one
};

// COMn's device as it is now; `sysRoot` is "/sys" except in tests.
DeviceIdentity identityOf(int port, const std::string& sysRoot = "/sys");

// The device file of that device, or empty while it is not there: a mapped
// path once it exists again; else the tty in the same socket with the same
// serial number, so that another board plugged in there is not taken.
std::string deviceNow(const DeviceIdentity& identity, const std::string& sysRoot = "/sys",
                      const std::string& devRoot = "/dev");

} // namespace quorlin
