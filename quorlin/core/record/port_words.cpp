/*
 * Formats a port's COM name and its settings for the record's notes, and parses a COM name back
 * into its number.
 */
#include "record/port_words.h"

#include <cerrno>
#include <cstdlib>

namespace quorlin {

namespace {

const char* parityLetter(Parity parity) {
    switch (parity) {
    case Parity::None:
        return "N";
    case Parity::Even:
        return "E";
    case Parity::Odd:
        return "O";
    case Parity::Mark:
        return "M";
    case Parity::Space:
        return "S";
    }
    // An enum value outside the listed cases gives "?"; stopWords does the same.
    return "?";
}

const char* stopWords(StopBits stop) {
    switch (stop) {
    case StopBits::One:
        return "1";
    case StopBits::OneAndHalf:
        return "1.5";
    case StopBits::Two:
        return "2";
    }
    return "?";
}

} // namespace

std::string portName(int number) {
    return "COM" + std::to_string(number);
}

std::optional<int> portNumber(const std::string& name) {
    // The size test requires at least one character after "COM".
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(name.c_str() + 3, &end, 10);
    // errno catches an overflow, and *end rejects trailing text such as "COM2x". strtol skips
    // leading spaces and accepts a sign, so "COM +2" gives 2.
    if (errno != 0 || *end != '\0' || n < 1 || n > 255) return std::nullopt;
    return int(n);
}

std::string portWords(const LineSettings& settings, const std::string& device) {
    return portName(settings.port) + " : " + std::to_string(settings.baud) + "," +
           parityLetter(settings.parity) + "," + std::to_string(settings.dataBits) + "," +
           stopWords(settings.stopBits) + " (" + device + ")";
}

} // namespace quorlin
