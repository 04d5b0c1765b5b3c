/*
 * Builds a device's identity from sysfs and later looks for that same device again. identityOf
 * resolves the node's dev/char entry to its tty directory and reads USB ids, interface, serial and
 * socket, or a UART's port and memory base. When sysfs gives no socket, it falls back to the
 * device number. deviceNow compares a stored identity with what stands now: the mapped path's
 * node, or, for a port numbered by socket, every serial port enumerated. It matches through
 * sameDevice and reports a different device found in the same place.
 */
#include "ports/device_identity.h"

#include "ports/file_text.h"
#include "ports/port_enumeration.h"
#include "ports/usb_device.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
    return fileFirstLine(file.string());
}

std::string numberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Unix98 pseudo-terminal slaves.
bool isPseudoTerminal(dev_t device) {
    return major(device) >= 136 && major(device) <= 143;
}

// What a tty's sysfs entry says of its device, within the sysfs root `root`.
DeviceIdentity identityOfTty(const fs::path& ttyDir, const fs::path& root) {
    DeviceIdentity identity;
    std::error_code error;
    // canonical resolves the "device" link to the real sysfs directory; a tty without one gives an
    // empty identity, which identityOf then numbers by device.
    const fs::path device = fs::canonical(ttyDir / "device", error);
    if (error) return identity;
    const fs::path usb = usbDeviceOf(device, root);
    // Not below a USB device: the platform device's path, relative to root, becomes the socket.
    if (usb.empty()) {
        // Several UARTs may hang below one platform device: their ports tell them apart.
        identity.socket = device.lexically_relative(root).string();
        identity.port = firstLine(ttyDir / "port") + " " + firstLine(ttyDir / "iomem_base");
        return identity;
    }
    identity.usb = firstLine(usb / "idVendor") + ":" + firstLine(usb / "idProduct");
    identity.serial = firstLine(usb / "serial");
    identity.socket = usb.lexically_relative(root).string();
    // A usb-serial port's device is the port, below its interface; an ACM
    // tty's is the interface itself.
    for (fs::path at = device; at != usb && at != at.parent_path(); at = at.parent_path())
        if (fs::exists(at / "bInterfaceNumber")) {
            identity.interface = firstLine(at / "bInterfaceNumber");
            break;
        }
    // The dot is added even when port_number cannot be read, so an ACM tty's interface reads as
    // "00." against a usb-serial port's "00.0".
    identity.interface += "." + firstLine(device / "port_number");
    return identity;
}

bool sameDevice(const DeviceIdentity& was, const DeviceIdentity& now) {
    // A serial number names the device wherever it is plugged in; without
    // one, or for a port numbered by socket, the socket is part of it.
    const bool bySocket = was.mapped.empty() || was.serial.empty();
    // Example: a board with a serial number behind a mapped path matches in any socket; the same
    // board numbered by socket, or one without a serial number, matches only in its old socket.
    return was.usb == now.usb && was.interface == now.interface && was.serial == now.serial &&
           was.port == now.port && (!bySocket || was.socket == now.socket);
}

std::string described(const std::string& path, const DeviceIdentity& identity) {
    std::string text = path;
    if (!identity.usb.empty()) text += " " + identity.usb;
    if (!identity.serial.empty()) text += " " + identity.serial;
    return text;
}

} // namespace

bool namesPseudoTerminal(const std::string& path) {
    struct stat named {};
    return lstat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode) &&
           isPseudoTerminal(named.st_rdev);
}

DeviceIdentity identityOf(dev_t device, const std::string& mapped, const std::string& sysRoot) {
    DeviceIdentity identity;
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    const fs::path tty = fs::canonical(root / "dev" / "char" / numberText(device), error);
    if (!error) identity = identityOfTty(tty, root);
    // With no socket, the "major:minor" text becomes the port, so only the same device number
    // matches later.
    if (identity.socket.empty()) identity.port = numberText(device);
    identity.mapped = mapped;
    struct stat named {};
    // lstat, unlike stat, reports the link itself rather than what it names.
    identity.followsLink =
        !mapped.empty() && lstat(mapped.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    identity.pseudoTerminal = isPseudoTerminal(device);
    return identity;
}

DeviceNow deviceNow(const DeviceIdentity& identity, const std::string& sysRoot,
                    const std::string& devRoot) {
    // A pseudo-terminal reached by its own number is never looked for again.
    if (!identity.comesBack()) return {};
    if (!identity.mapped.empty()) {
        struct stat node {};
        if (stat(identity.mapped.c_str(), &node) != 0) return {};
        // For a kept link, whatever node it now resolves to is accepted without comparing
        // identities.
        if (identity.followsLink) return {identity.mapped, {}};
        const DeviceIdentity now = identityOf(node.st_rdev, identity.mapped, sysRoot);
        // Otherwise the node must be a character device with the same identity; anything else is
        // reported as another device at that path.
        if (S_ISCHR(node.st_mode) && sameDevice(identity, now)) return {identity.mapped, {}};
        return {{}, described(identity.mapped, now)};
    }
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return {};
    DeviceNow found;
    for (const SerialPortEntry& entry : serialPorts(sysRoot)) {
        const DeviceIdentity now = identityOfTty(root / "class" / "tty" / entry.name, root);
        const std::string path = devRoot + "/" + entry.name;
        // The first match wins; a non-matching device in the same socket and interface is
        // remembered, the last one found being reported.
        if (sameDevice(identity, now)) return {path, {}};
        if (now.socket == identity.socket && now.interface == identity.interface)
            found.other = described(path, now);
    }
    return found;
}

} // namespace quorlin
