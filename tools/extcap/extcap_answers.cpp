/*
 * Builds the lines quorlin-extcap prints for Wireshark's queries: the list of interfaces, the link
 * type, and the arguments of each interface's dialog. A port interface is named "quorlin-" plus
 * the port name, and portOfInterface undoes this. Text that goes inside braces goes through braced
 * first. configAnswer uses portSelector only for the tap, whose two selectors choose the first and
 * second listed ports by default.
 */
#include "extcap_answers.h"

#include "record/port_words.h"

namespace {

const char* const interfacePrefix = "quorlin-";

// A value in braces: a brace or a line break would end it or its line.
std::string braced(std::string text) {
    for (char& c : text) {
        if (c == '{') c = '(';
        if (c == '}') c = ')';
        if (c == '\n') c = ' ';
    }
    return "{" + text + "}";
}

// A selector of the numbered ports, `chosen` marked as the default.
std::string portSelector(int number, const char* call, const char* display,
                         const std::vector<NumberedPort>& ports, size_t chosen) {
    // Each value line repeats the arg's number, which links it to its selector.
    const std::string arg = std::to_string(number);
    std::string lines = "arg {number=" + arg + "}{call=" + call + "}{display=" + display +
                        "}{type=selector}{required=true}\n";
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string name = quorlin::portName(ports[i].number);
        lines += "value {arg=" + arg + "}{value=" + name + "}" +
                 braced("display=" + name + " (" + ports[i].device + ")") +
                 (i == chosen ? "{default=true}" : "") + "\n";
    }
    return lines;
}

} // namespace

std::string portInterface(int number) {
    return interfacePrefix + quorlin::portName(number);
}

std::optional<int> portOfInterface(const std::string& interface) {
    if (!interface.starts_with(interfacePrefix)) return std::nullopt;
    // "quorlin-COM3" gives portNumber("COM3").
    return quorlin::portNumber(interface.substr(std::string(interfacePrefix).size()));
}

std::string interfacesAnswer(const std::vector<NumberedPort>& ports, const std::string& sysRoot) {
    std::string lines = "extcap {version=" TAVRELL_VERSION "}{display=Tavrell : ports série}\n";
    for (const NumberedPort& port : ports)
        lines += "interface {value=" + portInterface(port.number) + "}" +
                 braced("display=" + portTitle(port, sysRoot)) + "\n";
    // The tap is listed only when there are at least two ports for it to listen to.
    if (ports.size() >= 2)
        lines += std::string("interface {value=") + tapInterface +
                 "}{display=tap de la liaison entre deux appareils}\n";
    return lines;
}

std::string linkTypesAnswer() {
    // The link type is fixed: number 250, for every interface.
    return "dlt {number=250}{name=RTAC_SERIAL}{display=Enregistrement de ligne série}\n";
}

std::string configAnswer(const std::string& interface, const std::vector<NumberedPort>& ports) {
    const bool tap = interface == tapInterface;
    // An interface unknown here gets an empty answer.
    if (!tap && !portOfInterface(interface)) return "";
    std::string lines = "arg {number=0}{call=--settings}{display=Réglages de la ligne}"
                        "{type=string}{default=9600,N,8,1}"
                        "{tooltip=Vitesse, parité, bits de données, bits d'arrêt}\n";
    // Only the tap asks for ports; args 1 and 2 are skipped for a single port, so the numbering
    // goes from 0 to 3.
    if (tap)
        lines += portSelector(1, "--port-a", "Port du premier appareil (A, envoi)", ports, 0) +
                 portSelector(2, "--port-b", "Port du second appareil (B, réception)", ports, 1);
    // The range 0 to 60000 ms is the same one that parseExtcapCall checks.
    lines += "arg {number=3}{call=--frame-gap}{display=Fin de trame après un silence de (ms)}"
             "{type=double}{range=0,60000}"
             "{tooltip=Vide : 3,5 caractères à la vitesse de la ligne, comme Modbus RTU ; "
             "0 : les octets tels que lus}\n";
    return lines;
}
