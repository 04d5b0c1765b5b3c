#include "lines/open_line.h"

#include "lines/device_line.h"
#include "lines/loopback_line.h"
#include "lines/network/network_line.h"
#include "lines/network/remote_address.h"
#include "ports/port_map.h"

namespace quorlin {

std::unique_ptr<Line> openLine(const std::string& path, const LineSettings& settings,
                               const ReceivedBytes& received, LastOpen* lastOpen) {
    if (path == loopbackName) return openLoopbackLine(settings);
    if (namesRemotePort(path)) return openNetworkLine(path, settings, received);
    return openDeviceLine(path, settings, received, lastOpen);
}

} // namespace quorlin
