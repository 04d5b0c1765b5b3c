// The line a port's path names: the loopback plug, a server, or a device.
#pragma once

#include "line_settings.h"
#include "lines/line.h"
#include "lines/port_reader.h"
#include "ports/open_refusal.h"

#include <memory>
#include <string>

namespace quorlin {

// Opens it with these settings; empty when it cannot be opened. What a
// device's open met is set in `lastOpen`, when given, once it was tried.
std::unique_ptr<Line> openLine(const std::string& path, const LineSettings& settings,
                               const ReceivedBytes& received, LastOpen* lastOpen = nullptr);

// COMn (settings.port) as the library numbers it, opened for a tool that
// holds ports of its own: the line and the path it came from, or no line and
// `why` in one line (in French, as the tools speak).
struct OpenedPort {
    std::string path;
    LastOpen tried;
    std::unique_ptr<Line> line;
    std::string why;
};
OpenedPort openNumberedPort(const LineSettings& settings, const ReceivedBytes& received);

} // namespace quorlin
