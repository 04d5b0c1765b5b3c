// The ports the library numbers, as Wireshark's list shows them: COM1, COM2,
// ... as the kernel publishes serial ports, and the QUORLIN_COMn mappings of
// the environment over them. Never opens one: opening resets many boards.
#pragma once

#include <string>
#include <vector>

struct NumberedPort {
    int number = 0;
    std::string device; // a device path, "loopback", or a remote port's address

    bool operator==(const NumberedPort&) const = default;
};

// By number. A mapping set but empty takes its number's port away, as it
// does for the library. `sysRoot` and `devRoot` are "/sys" and "/dev" except
// in tests.
std::vector<NumberedPort> numberedPorts(const std::string& sysRoot = "/sys",
                                        const std::string& devRoot = "/dev");

// "COM3 (/dev/ttyUSB0, ftdi_sio: FTDI FT232R USB UART, serial A1)".
std::string portTitle(const NumberedPort& port, const std::string& sysRoot = "/sys");
