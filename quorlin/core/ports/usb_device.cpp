/*
 * Walks up from `device` while its path text starts with `devicesRoot`, returning the first folder
 * that has an idVendor file.
 */
#include "ports/usb_device.h"

namespace quorlin {

namespace fs = std::filesystem;

fs::path usbDeviceOf(fs::path device, const fs::path& devicesRoot) {
    for (; device.string().starts_with(devicesRoot.string()); device = device.parent_path()) {
        if (fs::exists(device / "idVendor")) return device;
        if (device == device.parent_path()) break;
    }
    return {};
}

} // namespace quorlin
