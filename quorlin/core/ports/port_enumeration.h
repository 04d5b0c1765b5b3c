// The serial ports the kernel publishes, in the order COM1, COM2, ... take
// them when the environment maps no device.
#pragma once

#include <string>
#include <vector>

namespace quorlin {

struct SerialPortEntry {
    std::string name;         // as in /dev: "ttyS0", "ttyUSB0"
    std::string physicalPath; // the device behind it, under the sysfs root
};

// Built-in UARTs first, by name (a serial-core port whose type is 0 is a
// placeholder with no chip and is left out); then every other tty with a
// device behind it (USB, ACM, ...), by that device's physical path, which an
// adapter plugged back into the same socket keeps. `sysRoot` is "/sys"
// except in tests.
std::vector<SerialPortEntry> serialPorts(const std::string& sysRoot);

// The device file of COMn by that order, or empty when there is no nth port.
std::string enumeratedDevice(int port, const std::string& sysRoot = "/sys",
                             const std::string& devRoot = "/dev");

} // namespace quorlin
