/*
 * Reads Wireshark's calls to quorlin-extcap in two steps. parseExtcapCall turns the arguments into
 * an ExtcapCall: which of the four queries was asked, with the values given. It checks only the
 * form and the presence of the arguments each query needs. captureRequest then checks that call
 * against the numbered ports present, settles which ports are meant, reads the line settings, and
 * builds a TapRequest. Both report errors in French through `error`.
 */
#include "extcap_options.h"

#include "extcap_answers.h"
#include "record/port_words.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const extcapUsage =
    "usage : quorlin-extcap --extcap-interfaces\n"
    "        quorlin-extcap --extcap-dlts|--extcap-config --extcap-interface INTERFACE\n"
    "        quorlin-extcap --capture --extcap-interface INTERFACE --fifo CHEMIN\n"
    "                       [--settings 9600,N,8,1] [--port-a COMa] [--port-b COMb]\n"
    "                       [--frame-gap MS]\n"
    "Wireshark l'appelle ; voir quorlin-extcap(1).\n";

std::optional<ExtcapCall> parseExtcapCall(const std::vector<std::string>& arguments,
                                          std::string& error) {
    ExtcapCall call;
    std::optional<ExtcapCall::Kind> kind;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Wireshark says which protocol it speaks; this program speaks its
        // oldest, which 4.0 reads.
        if (argument.starts_with("--extcap-version=")) continue;
        // If several query flags are given, the last one is used.
        if (argument == "--extcap-interfaces" || argument == "--extcap-dlts" ||
            argument == "--extcap-config" || argument == "--capture") {
            kind = argument == "--extcap-interfaces" ? ExtcapCall::Kind::interfaces
                   : argument == "--extcap-dlts"     ? ExtcapCall::Kind::linkTypes
                   : argument == "--extcap-config"   ? ExtcapCall::Kind::config
                                                     : ExtcapCall::Kind::capture;
            continue;
        }
        // Every option besides the four query flags must take a value; any other argument is
        // turned away.
        const bool takesValue = argument == "--extcap-interface" || argument == "--fifo" ||
                                argument == "--settings" || argument == "--port-a" ||
                                argument == "--port-b" || argument == "--frame-gap" ||
                                argument == "--extcap-capture-filter" ||
                                argument == "--log-level" || argument == "--log-file";
        if (!takesValue) {
            error = "argument inconnu : " + argument;
            return std::nullopt;
        }
        // A value-taking option with nothing after it is an error.
        if (i + 1 == arguments.size()) {
            error = argument + " attend une valeur";
            return std::nullopt;
        }
        const std::string& value = arguments[++i];
        if (argument == "--extcap-interface") {
            call.interface = value;
        } else if (argument == "--fifo") {
            call.fifo = value;
        } else if (argument == "--settings") {
            call.settings = value;
        } else if (argument == "--port-a" || argument == "--port-b") {
            const std::optional<int> port = quorlin::portNumber(value);
            if (!port) {
                error = argument + " : pas un port COMn : " + value;
                return std::nullopt;
            }
            (argument == "--port-a" ? call.portA : call.portB) = port;
        } else if (argument == "--log-level" || argument == "--log-file") {
            // Wireshark's logging options for every extcap: this one logs nothing.
        } else if (argument == "--frame-gap" && value.empty()) {
            // A dialog's field left empty: the gap from the settings.
            call.gapNs.reset();
        } else if (argument == "--frame-gap") {
            // errno and `end` turn away overflow and trailing text such as "12ms". isfinite and
            // the bounds turn away nan, inf, negative values and values over 60000.
            char* end = nullptr;
            errno = 0;
            const double ms = std::strtod(value.c_str(), &end);
            if (errno != 0 || *end != '\0' || !std::isfinite(ms) || ms < 0 || ms > 60000) {
                error = "--frame-gap : nombre illisible ou hors limites : " + value;
                return std::nullopt;
            }
            // Milliseconds to nanoseconds, truncated: 3.5 becomes 3500000.
            call.gapNs = int64_t(ms * 1e6);
        } else if (!value.empty()) {
            // A serial line has no packets for a capture filter to choose.
            error = "un filtre de capture ne s'applique pas à une ligne série ; utilisez un "
                    "filtre d'affichage";
            return std::nullopt;
        }
    }
    if (!kind) {
        error = "il faut --extcap-interfaces, --extcap-dlts, --extcap-config ou --capture";
        return std::nullopt;
    }
    call.kind = *kind;
    // Every query except the interface list needs an interface.
    if (call.kind != ExtcapCall::Kind::interfaces && call.interface.empty()) {
        error = "il faut --extcap-interface";
        return std::nullopt;
    }
    // A capture also needs the fifo to write to.
    if (call.kind == ExtcapCall::Kind::capture && call.fifo.empty()) {
        error = "il faut --fifo";
        return std::nullopt;
    }
    return call;
}

std::optional<quorlin::TapRequest>
captureRequest(const ExtcapCall& call, const std::vector<NumberedPort>& ports, std::string& error) {
    quorlin::TapRequest request;
    // A single-port interface puts its port in portB, and that port also supplies the settings
    // name below.
    const std::optional<int> alone = portOfInterface(call.interface);
    if (alone) {
        // Ports chosen in the tap dialog cannot apply to one port, so giving them is an error.
        if (call.portA || call.portB) {
            error = "--port-a et --port-b ne valent que pour " + std::string(tapInterface);
            return std::nullopt;
        }
        request.portB = *alone;
    } else if (call.interface == tapInterface) {
        // Wireshark passes no selector's default: the dialog's are taken here.
        if ((!call.portA && ports.empty()) || (!call.portB && ports.size() < 2)) {
            error = "le tap écoute deux ports, et il n'y en a pas deux";
            return std::nullopt;
        }
        // The defaults are the first and second listed ports, the ones the tap's selectors mark as
        // default.
        request.portA = call.portA.value_or(ports[0].number);
        request.portB = call.portB.value_or(ports[1].number);
    } else {
        error = "pas d'interface de ce nom : " + call.interface;
        return std::nullopt;
    }
    const std::optional<quorlin::LineSettings> parsed =
        quorlin::parseLineSettings(quorlin::portName(request.portB) + "," + call.settings);
    if (!parsed) {
        error = "réglages illisibles : " + call.settings;
        return std::nullopt;
    }
    request.settings = *parsed;
    // With no gap, or an empty one, gapNs stays empty.
    request.gapNs = call.gapNs;
    return request;
}
