/*
 * Chooses how a path is opened and, for a numbered port, turns a failure into a one-line reason.
 * openLine tests the loopback name first, then a remote-port name, and passes any other path to
 * the device opener, which is the only one given lastOpen. openNumberedPort maps the port number
 * to a path, opens it through openLine, and asks the port description for obstacles when no line
 * comes back.
 */
#include "lines/open_line.h"

#include "lines/device_line.h"
#include "lines/loopback_line.h"
#include "lines/network/network_line.h"
#include "lines/network/remote_address.h"
#include "ports/port_description.h"
#include "ports/port_map.h"
#include "record/port_words.h"

namespace quorlin {

std::unique_ptr<Line> openLine(const std::string& path, const LineSettings& settings,
                               const ReceivedBytes& received, LastOpen* lastOpen) {
    if (path == loopbackName) return openLoopbackLine(settings);
    if (namesRemotePort(path)) return openNetworkLine(path, settings, received);
    return openDeviceLine(path, settings, received, lastOpen);
}

OpenedPort openNumberedPort(const LineSettings& settings, const ReceivedBytes& received) {
    OpenedPort port;
    port.path = devicePathOf(settings.port);
    if (port.path.empty()) {
        port.why = portName(settings.port) + " : aucun port de ce numéro";
        return port;
    }
    port.line = openLine(port.path, settings, received, &port.tried);
    if (!port.line) {
        // port.tried.of returns a refusal only when the device opener tried this very path, so a
        // failed loopback or network open adds none.
        const std::string reason = obstaclesOf(port.path, port.tried.of(port.path));
        port.why = portName(settings.port) + " (" + port.path + ") ne s'ouvre pas" +
                   (reason.empty() ? std::string() : " : " + reason);
    }
    return port;
}

} // namespace quorlin
