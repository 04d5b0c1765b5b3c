// The kernel's terminal settings of a device, kept apart because the
// arbitrary-rate interface and <termios.h> cannot share a source file.
#pragma once

#include "line_settings.h"

namespace quorlin {

// Raw mode with receive errors marked (PARMRK), receiver on, modem lines ignored, no flow control,
// and the settings' rate and frame. False when the device refuses them.
bool applyDeviceSettings(int fd, const LineSettings& settings);

// Drops what waits in both directions.
bool flushDevice(int fd);
// Drops what was received and not yet read.
bool flushReceived(int fd);

} // namespace quorlin
