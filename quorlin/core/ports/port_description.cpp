/*
 * Builds the readable description of a port path and the obstacles to opening it, using the node's
 * type, sysfs, the user and group files, and the processes holding it, never opening the device.
 * portDescription puts the path first and each fact on its own line. portProduct keeps only the
 * kernel description's first line. obstaclesOf drops the path line and joins the rest with
 * semicolons. joined skips empty parts, so a fact that cannot be read simply leaves its line out.
 */
#include "ports/port_description.h"

#include "ports/file_text.h"
#include "ports/port_holders.h"
#include "ports/port_map.h"
#include "ports/usb_device.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
    return fileFirstLine(file.string());
}

// Serial-core port types, as the kernel numbers them.
std::string uartName(int type) {
    static const char* const names[] = {"",       "8250",    "16450",     "16550",   "16550A",
                                        "Cirrus", "ST16650", "ST16650V2", "TI16750", "Startech",
                                        "16C950", "16654",   "16850",     "RSA",     "NS16550A"};
    // Type 0 and out-of-range types fall to the numbered text: type 4 gives "16550A UART", type 20
    // gives "UART type 20".
    if (type > 0 && size_t(type) < std::size(names)) return names[type] + std::string(" UART");
    return "UART type " + std::to_string(type);
}

// The nearest driver at or above `device`. A newer kernel puts generic
// serial-base devices ("port", "ctrl") between a UART and its own driver.
std::string driverOf(fs::path device, const fs::path& devicesRoot) {
    // Climbs while still below the sysfs root; a driver whose parent's parent directory is
    // serial-base is passed over so the search reaches the UART's own driver.
    for (; device.string().starts_with(devicesRoot.string()); device = device.parent_path()) {
        std::error_code error;
        const fs::path driver = fs::canonical(device / "driver", error);
        if (!error && driver.parent_path().parent_path().filename() != "serial-base")
            return driver.filename().string();
        // A path that is its own parent is the filesystem root: nothing higher to try.
        if (device == device.parent_path()) break;
    }
    return "";
}

// Empty parts add no separator: joined({"a", "", "b"}, ", ") gives "a, b", and all-empty parts
// give an empty string.
std::string joined(std::initializer_list<std::string> parts, const char* separator) {
    std::string all;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!all.empty()) all += separator;
        all += part;
    }
    return all;
}

// The name of a user (/etc/passwd) or group (/etc/group) by its number.
std::string nameByNumber(const char* database, unsigned number) {
    std::istringstream entries(fileText(database).value_or(""));
    for (std::string line; std::getline(entries, line);) {
        std::istringstream fields(line);
        std::string name, password, id;
        // Each line is split at colons into name, password and id; the id text must equal the
        // decimal number exactly.
        if (std::getline(fields, name, ':') && std::getline(fields, password, ':') &&
            std::getline(fields, id, ':') && id == std::to_string(number))
            return name;
    }
    // An unreadable file or an unknown number yields the number itself, e.g. an unlisted group
    // 1001 prints "1001".
    return std::to_string(number);
}

// What a node is when OPENCOM would refuse it for not being a terminal
// (told from its type and from sysfs, never by opening it), or empty.
std::string notATerminal(const struct stat& node, const std::string& sysRoot) {
    if (S_ISDIR(node.st_mode)) return "not a terminal: a directory";
    if (S_ISREG(node.st_mode)) return "not a terminal: a regular file";
    if (S_ISFIFO(node.st_mode)) return "not a terminal: a FIFO";
    if (S_ISSOCK(node.st_mode)) return "not a terminal: a socket";
    if (S_ISBLK(node.st_mode)) return "not a terminal: a block device";
    if (major(node.st_rdev) == 5 && minor(node.st_rdev) == 2)
        return "not a port: opening it would make a new pseudo-terminal";
    // Pseudo-terminals have no entry here; every other terminal is in "tty".
    std::error_code error;
    const fs::path subsystem = fs::canonical(
        fs::path(sysRoot) / "dev" / "char" /
            (std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev))) /
            "subsystem",
        error);
    // A node whose dev/char entry cannot be resolved is not refused here; only a resolved class
    // other than tty is.
    if (error || subsystem.filename() == "tty") return "";
    return "not a terminal: a character device of class " + subsystem.filename().string();
}

// Why the user may not open it, or empty.
std::string missingPermission(const std::string& device, const struct stat& node) {
    // Success, or any failure other than EACCES, means permission is not the obstacle, and nothing
    // is said.
    if (access(device.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return "";
    // When the group may both read and write, joining the group is enough; otherwise only the
    // owner is named.
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
        return "no permission to open it: the user must be in the group " +
               nameByNumber("/etc/group", node.st_gid);
    return "no permission to open it: only its owner " + nameByNumber("/etc/passwd", node.st_uid) +
           " may";
}

// Who else has it, and what the last open here met that only an open can
// tell.
std::string holdersOf(const struct stat& node, OpenRefusal lastRefusal) {
    std::string text;
    // Every line starts with its own newline, so the caller appends this text straight after its
    // own.
    for (const PortHolder& holder : portHolders(node))
        text += "\nheld by process " + std::to_string(holder.pid) + " (" + holder.name + ")";
    switch (lastRefusal) {
    case OpenRefusal::exclusive:
        text += "\nthe last attempt to open it here found it marked exclusive by another program";
        break;
    case OpenRefusal::locked:
        text += "\nthe last attempt to open it here found it locked by another program";
        break;
    case OpenRefusal::none:
        break;
    }
    // The note about other users' processes is added only when something else was said and the
    // program does not run as root.
    if (!text.empty() && geteuid() != 0)
        text += "\nother users' processes show only when they lock it";
    return text;
}

// What the kernel says of a tty, or empty.
std::string kernelDescription(const std::string& ttyName, const fs::path& sysRoot) {
    std::error_code error;
    const fs::path ttyDir = sysRoot / "class" / "tty" / ttyName;
    const fs::path device = fs::canonical(ttyDir / "device", error);
    if (error) return "";
    const fs::path devicesRoot = fs::canonical(sysRoot, error);
    const std::string driver = driverOf(device, devicesRoot);
    // A tty with a "type" file is a serial-core UART: the driver and the UART name, joined by ":
    // ".
    if (fs::exists(ttyDir / "type"))
        return joined({driver, uartName(std::atoi(firstLine(ttyDir / "type").c_str()))}, ": ");
    const fs::path usb = usbDeviceOf(device, devicesRoot);
    if (usb.empty()) return driver;
    const std::string serial = firstLine(usb / "serial");
    // "manufacturer product" then ", serial X" when there is one; parts that cannot be read drop
    // out.
    const std::string product =
        joined({joined({firstLine(usb / "manufacturer"), firstLine(usb / "product")}, " "),
                serial.empty() ? "" : "serial " + serial},
               ", ");
    // The second line, after "\n", carries the USB ids and the socket's directory name;
    // portProduct cuts it off.
    return joined({joined({driver, product}, ": "), "USB " + firstLine(usb / "idVendor") + ":" +
                                                        firstLine(usb / "idProduct") +
                                                        " in socket " + usb.filename().string()},
                  "\n");
}

} // namespace

std::string portProduct(const std::string& device, const std::string& sysRoot) {
    // Relative names, such as remote ports or the loopback plug, have no product.
    if (!device.starts_with("/")) return "";
    std::error_code error;
    const fs::path node = fs::canonical(device, error);
    if (error) return "";
    // canonical follows links, such as by-id names, to the real node, whose file name is its tty
    // class entry.
    const std::string text = kernelDescription(node.filename().string(), sysRoot);
    return text.substr(0, text.find('\n'));
}

std::string portDescription(const std::string& device, int openHereAs, const std::string& sysRoot,
                            OpenRefusal lastRefusal) {
    if (device.empty()) return "";
    const std::string openHere =
        openHereAs > 0 ? "open here as COM" + std::to_string(openHereAs) : "";
    if (device == loopbackName)
        return joined({device, "the built-in loopback test plug", openHere}, "\n");
    // A name that is not an absolute path gets only its own line and the open-here line.
    if (!device.starts_with("/")) return joined({device, openHere}, "\n");
    std::error_code error;
    const fs::path node = fs::canonical(device, error);
    struct stat status {};
    // A dangling link fails canonical, and a missing node fails stat: both read as not present.
    if (error || stat(device.c_str(), &status) != 0) return device + "\nnot present";
    if (const std::string refused = notATerminal(status, sysRoot); !refused.empty())
        return device + "\n" + refused;
    std::string text = joined({device, kernelDescription(node.filename().string(), sysRoot)}, "\n");
    // The permission line is joined after the holders with a newline, or left out when empty.
    return joined({joined({text, openHere}, "\n") + holdersOf(status, lastRefusal),
                   missingPermission(device, status)},
                  "\n");
}

std::string obstaclesOf(const std::string& device, OpenRefusal lastRefusal) {
    // openHereAs 0 leaves out the open-here line.
    std::string text = portDescription(device, 0, "/sys", lastRefusal);
    const size_t firstEnd = text.find('\n');
    // A description with only the path line yields empty text. Otherwise, for example,
    // "/dev/x\nnot present" becomes "not present", and "p\na\nb" becomes "a; b".
    if (firstEnd == std::string::npos) return {};
    text.erase(0, firstEnd + 1);
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

} // namespace quorlin
