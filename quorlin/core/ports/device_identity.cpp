#include "ports/device_identity.h"

#include "ports/file_text.h"
#include "ports/port_enumeration.h"
#include "ports/usb_device.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

std::string usbSerialOf(const std::string& socket, const std::string& sysRoot) {
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return {};
    const fs::path usb = usbDeviceOf(root / socket, root);
    return usb.empty() ? std::string() : fileFirstLine((usb / "serial").string());
}

} // namespace

DeviceIdentity identityOf(int port, const std::string& sysRoot) {
    const std::string variable = "QUORLIN_COM" + std::to_string(port);
    if (const char* mapped = std::getenv(variable.c_str())) return {mapped, {}, {}};
    const std::vector<SerialPortEntry> ports = serialPorts(sysRoot);
    if (port < 1 || size_t(port) > ports.size()) return {};
    const std::string& socket = ports[size_t(port) - 1].physicalPath;
    return {{}, socket, usbSerialOf(socket, sysRoot)};
}

std::string deviceNow(const DeviceIdentity& identity, const std::string& sysRoot,
                      const std::string& devRoot) {
    if (!identity.mapped.empty()) {
        struct stat node {};
        return stat(identity.mapped.c_str(), &node) == 0 ? identity.mapped : std::string();
    }
    if (identity.socket.empty()) return {};
    for (const SerialPortEntry& entry : serialPorts(sysRoot))
        if (entry.physicalPath == identity.socket &&
            usbSerialOf(entry.physicalPath, sysRoot) == identity.serial)
            return devRoot + "/" + entry.name;
    return {};
}

} // namespace quorlin
