// What quorlin-extcap tells Wireshark, in the extcap protocol's lines: its
// interfaces (a port each, and the tap), their link type, and the settings
// each one's dialog asks for.
#pragma once

#include "numbered_ports.h"

#include <optional>
#include <string>
#include <vector>

inline const char* const tapInterface = "quorlin-tap";

// "quorlin-COM3" for port 3.
std::string portInterface(int number);
// The port of "quorlin-COMn"; nothing for another name.
std::optional<int> portOfInterface(const std::string& interface);

// Each port titled as portTitle has it; the tap when there are two ports to
// tap. `sysRoot` is "/sys" except in tests.
std::string interfacesAnswer(const std::vector<NumberedPort>& ports,
                             const std::string& sysRoot = "/sys");
std::string linkTypesAnswer();
// Empty for an interface this program does not have.
std::string configAnswer(const std::string& interface, const std::vector<NumberedPort>& ports);
