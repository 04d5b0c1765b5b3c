// The USB device a tty belongs to, in sysfs.
#pragma once

#include <filesystem>

namespace quorlin {

// The USB device (the one with a vendor number) at or above `device`, within
// `devicesRoot`, or empty.
std::filesystem::path usbDeviceOf(std::filesystem::path device,
                                  const std::filesystem::path& devicesRoot);

} // namespace quorlin
