// A port as a record's notes name it.
#pragma once

#include "line_settings.h"

#include <string>

namespace quorlin {

// "COM2"
std::string portName(int number);
// "COM2 : 9600,N,8,1 (loopback)": the port, its settings and its device.
std::string portWords(const LineSettings& settings, const std::string& device);

} // namespace quorlin
