/*
 * Parses "COMn,baud,parity,data,stop" text. It splits the text into at most seven trimmed fields,
 * rejoins a comma-decimal "1,5", checks each field with its own validator, and then checks stop
 * bits against data bits. On refusal it reports the first bad field in field order. portOfSettings
 * reads only the leading COMn, and frameHalfBits measures one character in half bits.
 */
#include "line_settings.h"

#include "record/utf8_cut.h"

#include <array>
#include <charconv>
#include <string>

namespace quorlin {

namespace {

// Only spaces and tabs are removed from either end, so an all-blank field becomes empty.
std::string_view trimmed(std::string_view field) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!field.empty() && blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && blank(field.back())) field.remove_suffix(1);
    return field;
}

// A valid text has five fields, or six with "1,5"; one more tells that there
// are too many, without looking further into an absurdly long text.
constexpr size_t mostFields = 7;

struct Fields {
    std::array<std::string_view, mostFields> field;
    size_t count = 0;
};

// This always yields at least one field: text with no comma, even empty text, gives one. At the
// seventh field it stops, and whatever follows that field's comma is never looked at.
Fields fieldsOf(std::string_view text) {
    Fields fields;
    for (;;) {
        const auto comma = text.find(',');
        fields.field[fields.count++] = trimmed(text.substr(0, comma));
        if (comma == std::string_view::npos || fields.count == mostFields) return fields;
        text.remove_prefix(comma + 1);
    }
}

// Digits only, no sign, no leading zero, within 1..highest.
std::optional<uint32_t> positiveNumber(std::string_view digits, uint32_t highest) {
    // A leading '0' refuses both "0" and "09600"; the digit loop refuses signs, so from_chars sees
    // only digits and fails only on values past uint32_t.
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > highest)
        return std::nullopt;
    return value;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The prefix is case-blind and at least one digit must follow, so "com3" gives 3, while "COM",
// "COM0" and "COM256" are refused.
std::optional<int> portNumber(std::string_view name) {
    if (name.size() < 4 || upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M')
        return std::nullopt;
    const auto n = positiveNumber(name.substr(3), highestPortNumber);
    if (!n) return std::nullopt;
    return int(*n);
}

std::optional<Parity> parityOf(std::string_view field) {
    if (field.size() != 1) return std::nullopt;
    switch (upper(field[0])) {
    case 'N':
        return Parity::None;
    case 'E':
        return Parity::Even;
    case 'O':
        return Parity::Odd;
    case 'M':
        return Parity::Mark;
    case 'S':
        return Parity::Space;
    default:
        return std::nullopt;
    }
}

// These are exact matches: "1.0" or "02" are refused.
std::optional<StopBits> stopBitsOf(std::string_view field) {
    if (field == "1") return StopBits::One;
    if (field == "1.5") return StopBits::OneAndHalf;
    if (field == "2") return StopBits::Two;
    return std::nullopt;
}

} // namespace

// refused writes the reason only when fault is non-null and always returns empty.
std::optional<LineSettings> parseLineSettings(std::string_view text, std::string* fault) {
    const auto refused = [fault](std::string why) -> std::optional<LineSettings> {
        if (fault) *fault = std::move(why);
        return std::nullopt;
    };
    // A field is named as given, cut short if it is long.
    const auto quoted = [](std::string_view field) {
        constexpr size_t most = 20;
        const size_t kept = utf8CutLength(field, most);
        // A field longer than 20 is shown cut, with "..." before the closing quote.
        return '"' + std::string(field.substr(0, kept)) + (kept < field.size() ? "...\"" : "\"");
    };
    auto [fields, count] = fieldsOf(text);
    // A comma-decimal system writes 1.5 as "1,5", which splits into two fields.
    if (count == 6 && fields[4] == "1" && fields[5] == "5") {
        count = 5;
        fields[4] = "1.5";
    }
    // A count of 7 only says there were more than six fields. Example: "COM1,9600,N,8" gives "5
    // fields wanted (...), 4 given".
    if (count != 5)
        return refused("5 fields wanted (COMn,baud,parity,data bits,stop bits), " +
                       std::string(count == mostFields ? "more" : std::to_string(count)) +
                       " given");

    LineSettings settings;
    const auto port = portNumber(fields[0]);
    const auto baud = positiveNumber(fields[1], 0x7fffffff);
    const auto parity = parityOf(fields[2]);
    // The upper bound of 8 is checked here, and the lower bound of 5 below, so "4" parses but is
    // refused at the data-bits check.
    const auto dataBits = positiveNumber(fields[3], 8);
    const auto stopBits = stopBitsOf(fields[4]);
    // All fields are parsed before any is judged, but the checks run in field order, so the
    // message names the earliest bad field.
    if (!port) return refused("port " + quoted(fields[0]) + " is none of COM1 to COM255");
    if (!baud) return refused("baud rate " + quoted(fields[1]) + " is not a whole number above 0");
    if (!parity) return refused("parity " + quoted(fields[2]) + " is none of N, E, O, M, S");
    if (!dataBits || *dataBits < 5)
        return refused("data bits " + quoted(fields[3]) + " are none of 5 to 8");
    if (!stopBits) return refused("stop bits " + quoted(fields[4]) + " are none of 1, 1.5, 2");
    // A UART sends 1.5 stop bits only with 5 data bits, and 1.5 rather than 2
    // there: refuse what the line would not really carry.
    const bool fiveBits = *dataBits == 5;
    if (*stopBits == StopBits::OneAndHalf && !fiveBits)
        return refused("1.5 stop bits go only with 5 data bits");
    if (*stopBits == StopBits::Two && fiveBits)
        return refused("2 stop bits do not go with 5 data bits (1.5 there)");
    settings.port = *port;
    settings.baud = *baud;
    settings.parity = *parity;
    settings.dataBits = int(*dataBits);
    settings.stopBits = *stopBits;
    return settings;
}

// Only the first field is looked at, so "COM7,anything" gives 7 even though parseLineSettings
// would refuse it.
std::optional<int> portOfSettings(std::string_view text) {
    return portNumber(trimmed(text.substr(0, text.find(','))));
}

int frameHalfBits(const LineSettings& settings) {
    const int parityBits = settings.parity == Parity::None ? 0 : 1;
    const int stopHalves = settings.stopBits == StopBits::One          ? 2
                           : settings.stopBits == StopBits::OneAndHalf ? 3
                                                                       : 4;
    // Example: 8N1 gives 2*(1+8+0)+2 = 20 halves, i.e. 10 bits; 5 data bits, even parity and 1.5
    // stop bits give 2*(1+5+1)+3 = 17.
    return 2 * (1 + settings.dataBits + parityBits) + stopHalves;
}

} // namespace quorlin
