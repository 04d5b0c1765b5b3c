// Numbers given on a command line.
#pragma once

#include <optional>
#include <string>

// A finite number from 0 to `most`, written whole; nothing otherwise.
std::optional<double> numberArgument(const std::string& text, double most);
