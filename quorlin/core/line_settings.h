// The line-settings text: "COMn,baud,parity,data,stop".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// COM1 to COM255.
constexpr int highestPortNumber = 255;

struct LineSettings {
    int port = 0; // n of COMn
    uint32_t baud = 0;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
};

// Empty when the text cannot be used as it stands; `fault`, if given, then
// says why, naming the first field at fault.
std::optional<LineSettings> parseLineSettings(std::string_view text, std::string* fault = nullptr);
// The n of the text's leading "COMn", if it has one.
std::optional<int> portOfSettings(std::string_view text);

// Length of one character on the line, start and stop bits included, in half
// bits (1.5 stop bits is three halves).
int frameHalfBits(const LineSettings& settings);

} // namespace quorlin
