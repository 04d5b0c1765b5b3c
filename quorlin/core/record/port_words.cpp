#include "record/port_words.h"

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

std::string portWords(const LineSettings& settings, const std::string& device) {
    return portName(settings.port) + " : " + std::to_string(settings.baud) + "," +
           parityLetter(settings.parity) + "," + std::to_string(settings.dataBits) + "," +
           stopWords(settings.stopBits) + " (" + device + ")";
}

} // namespace quorlin
