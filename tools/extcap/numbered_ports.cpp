/*
 * Lists the numbered ports without opening any: the kernel's serial ports take COM1, COM2, ... in
 * the order the enumeration returns them, then each well-formed QUORLIN_COMn variable of the
 * environment adds, replaces or removes its number. The map keeps the result sorted by number.
 * portTitle turns one port into the line Wireshark shows.
 */
#include "numbered_ports.h"

#include "ports/port_description.h"
#include "ports/port_enumeration.h"

#include <algorithm>
#include <map>
#include <unistd.h>

std::vector<NumberedPort> numberedPorts(const std::string& sysRoot, const std::string& devRoot) {
    constexpr int lastNumber = 255;
    std::map<int, std::string> devices;
    const std::vector<quorlin::SerialPortEntry> entries = quorlin::serialPorts(sysRoot);
    // Ports past the 255th get no number, the same ceiling the mappings keep.
    for (size_t i = 0; i < entries.size() && i < lastNumber; ++i)
        devices[int(i) + 1] = devRoot + "/" + entries[i].name;
    const std::string prefix = "QUORLIN_COM";
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        const size_t equals = text.find('=');
        if (!text.starts_with(prefix) || equals == std::string::npos) continue;
        const std::string digits = text.substr(prefix.size(), equals - prefix.size());
        // The library looks up QUORLIN_COM7, never QUORLIN_COM07.
        if (digits.empty() || digits.size() > 3 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // There are at most three digits, so stoi cannot overflow; QUORLIN_COM999 parses and is
        // then dropped below.
        const int number = std::stoi(digits);
        if (number > lastNumber) continue;
        // QUORLIN_COM3= takes COM3 away; QUORLIN_COM3=loopback puts loopback there, even where the
        // kernel gave no third port.
        if (equals + 1 == text.size())
            devices.erase(number);
        else
            devices[number] = text.substr(equals + 1);
    }
    std::vector<NumberedPort> ports;
    for (const auto& [number, device] : devices) ports.push_back({number, device});
    return ports;
}

std::string portTitle(const NumberedPort& port, const std::string& sysRoot) {
    const std::string product = quorlin::portProduct(port.device, sysRoot);
    return "COM" + std::to_string(port.number) + " (" + port.device +
           (product.empty() ? "" : ", " + product) + ")";
}
