// A port as a record's notes name it.
#pragma once

#include "line_settings.h"

#include <optional>
#include <string>

namespace quorlin {

// "COM2"
std::string portName(int number);
// The number of "COM2", 1 to 255; nothing for another text.
std::optional<int> portNumber(const std::string& name);
// "COM2 : 9600,N,8,1 (loopback)": the port, its settings and its device.
std::string portWords(const LineSettings& settings, const std::string& device);

} // namespace quorlin
