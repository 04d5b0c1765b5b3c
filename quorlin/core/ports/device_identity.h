// What tells the device a port opened from any other that may later get its
// name or its socket: another board, the same board's boot loader, a terminal
// window's new pseudo-terminal. Taken from the device opened, never from the
// tty's name, which the kernel hands to whichever device comes next.
#pragma once

#include <string>
#include <sys/types.h>

namespace quorlin {

struct DeviceIdentity {
    // The path QUORLIN_COMn maps, or empty when the port is numbered by socket.
    std::string mapped;
    // The mapped path is a link that a program or udev keeps (a socat pair,
    // /dev/serial/by-id/...): whatever terminal it names is the device.
    bool followsLink = false;
    // A pseudo-terminal named by its own number, which the next one made
    // takes: it never comes back.
    bool pseudoTerminal = false;
    std::string usb;       // "vendor:product", for a USB device
    std::string interface; // its interface number, and the port within it
    std::string serial;    // its serial number, when it has one
    std::string socket;    // the USB device's sysfs path, or another device's
    std::string port;      // a UART's I/O port and memory base, or a device number

    bool comesBack() const { return followsLink || !pseudoTerminal; }
};

// The identity of the terminal numbered `device` (a st_rdev), opened through
// `mapped` (empty when the port is numbered by socket). `sysRoot` is "/sys"
// except in tests.
DeviceIdentity identityOf(dev_t device, const std::string& mapped,
                          const std::string& sysRoot = "/sys");

// Whether the path names a pseudo-terminal by its own number (not a link).
bool namesPseudoTerminal(const std::string& path);

// Where the device stands now: the path to open it again by, or else, when
// another device stands where the port waits (the mapped path, or its socket
// and interface), that device's path and ids, to be left alone and said.
struct DeviceNow {
    std::string path;
    std::string other;
};
DeviceNow deviceNow(const DeviceIdentity& identity, const std::string& sysRoot = "/sys",
                    const std::string& devRoot = "/dev");

} // namespace quorlin
