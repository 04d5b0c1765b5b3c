// A port on a real device through the kernel's serial (tty) interface.
#pragma once

#include "line_settings.h"
#include "lines/line.h"
#include "lines/port_reader.h"
#include "ports/open_refusal.h"

#include <memory>
#include <string>

namespace quorlin {

// Opens the device exclusively with these settings; empty when it cannot be
// opened, is taken by another program, or refuses the settings. While it
// reports, it reads into `received` as bytes come. What the open met is set
// in `lastOpen`, when given, once the device was tried.
std::unique_ptr<Line> openDeviceLine(const std::string& path, const LineSettings& settings,
                                     const ReceivedBytes& received, LastOpen* lastOpen = nullptr);

} // namespace quorlin
