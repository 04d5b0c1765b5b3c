/*
 * Builds a text that tells a user which port a device is, by reading sysfs under sysRoot.
 * portDescription resolves the device node to its real name. kernelDescription then finds that
 * tty's device directory and walks up from it to the nearest driver. For a serial-core port it
 * adds the UART type; otherwise it describes the nearest USB ancestor. joined drops empty parts,
 * so missing sysfs files leave no stray separators.
 */
#include "port_description.h"

#include "port_map.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Serial-core port types, as the kernel numbers them.
std::string uartName(int type) {
    static const char* const names[] = {"",       "8250",    "16450",     "16550",   "16550A",
                                        "Cirrus", "ST16650", "ST16650V2", "TI16750", "Startech",
                                        "16C950", "16654",   "16850",     "RSA",     "NS16550A"};
    // Type 0 has an empty name and is excluded; any other type outside the table prints its
    // number, e.g. 99 gives "UART type 99", as does an unreadable type file (atoi gives 0).
    if (type > 0 && size_t(type) < std::size(names)) return names[type] + std::string(" UART");
    return "UART type " + std::to_string(type);
}

// The nearest driver at or above `device`. A newer kernel puts generic
// serial-base devices ("port", "ctrl") between a UART and its own driver.
std::string driverOf(fs::path device, const fs::path& devicesRoot) {
    // The walk ends once the path leaves devicesRoot, or at the filesystem root, where parent_path
    // returns the path itself.
    for (; device.string().starts_with(devicesRoot.string()); device = device.parent_path()) {
        std::error_code error;
        const fs::path driver = fs::canonical(device / "driver", error);
        // A driver link resolving to .../serial-base/drivers/<name> is passed over, so the search
        // goes on to the parent device.
        if (!error && driver.parent_path().parent_path().filename() != "serial-base")
            return driver.filename().string();
        if (device == device.parent_path()) break;
    }
    return "";
}

// The USB device (the one with a vendor number) at or above `device`, or empty.
fs::path usbDeviceOf(fs::path device, const fs::path& devicesRoot) {
    for (; device.string().starts_with(devicesRoot.string()); device = device.parent_path()) {
        if (fs::exists(device / "idVendor")) return device;
        if (device == device.parent_path()) break;
    }
    return {};
}

// joined({"", "b", "c"}, ", ") gives "b, c"; all-empty parts give an empty string.
std::string joined(std::initializer_list<std::string> parts, const char* separator) {
    std::string all;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!all.empty()) all += separator;
        all += part;
    }
    return all;
}

// Reads /etc/group itself: the first entry whose third field equals gid in decimal. When none
// matches or the file cannot be read, the number is returned instead.
std::string groupName(gid_t gid) {
    std::ifstream groups("/etc/group");
    for (std::string line; std::getline(groups, line);) {
        std::istringstream fields(line);
        std::string name, password, number;
        if (std::getline(fields, name, ':') && std::getline(fields, password, ':') &&
            std::getline(fields, number, ':') && number == std::to_string(gid))
            return name;
    }
    return std::to_string(gid);
}

// What the kernel says of a tty, or empty.
std::string kernelDescription(const std::string& ttyName, const fs::path& sysRoot) {
    std::error_code error;
    const fs::path ttyDir = sysRoot / "class" / "tty" / ttyName;
    const fs::path device = fs::canonical(ttyDir / "device", error);
    if (error) return "";
    const fs::path devicesRoot = fs::canonical(sysRoot, error);
    const std::string driver = driverOf(device, devicesRoot);
    if (fs::exists(ttyDir / "type"))
        return joined({driver, uartName(std::atoi(firstLine(ttyDir / "type").c_str()))}, ": ");
    const fs::path usb = usbDeviceOf(device, devicesRoot);
    if (usb.empty()) return driver;
    const std::string serial = firstLine(usb / "serial");
    const std::string product =
        joined({joined({firstLine(usb / "manufacturer"), firstLine(usb / "product")}, " "),
                serial.empty() ? "" : "serial " + serial},
               ", ");
    // The first line is "driver: maker product, serial S"; the second gives the vendor:product ids
    // and the USB device's directory name as the socket.
    return joined({joined({driver, product}, ": "), "USB " + firstLine(usb / "idVendor") + ":" +
                                                        firstLine(usb / "idProduct") +
                                                        " in socket " + usb.filename().string()},
                  "\n");
}

} // namespace

std::string portDescription(const std::string& device, const std::string& sysRoot) {
    if (device.empty()) return "";
    if (device == loopbackName) return device + "\nthe built-in loopback test plug";
    if (!device.starts_with("/")) return device;
    std::error_code error;
    // Resolves symlinks such as stable by-id names, so the sysfs lookup uses the real tty name.
    const fs::path node = fs::canonical(device, error);
    if (error) return device + "\nnot present";
    std::string text = joined({device, kernelDescription(node.filename().string(), sysRoot)}, "\n");
    struct stat status {};
    // Only a refusal for lack of permission adds the group line, and only when stat can name the
    // node's group.
    if (access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES &&
        stat(device.c_str(), &status) == 0)
        text +=
            "\nno permission to open it: the user must be in the group " + groupName(status.st_gid);
    return text;
}

} // namespace quorlin
