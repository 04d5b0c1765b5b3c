/*
 * Puts a replay plan in French words. A header gives the ports, the event count, the duration and
 * the bytes expected, then each step gets one line with its time scaled by the speed. The byte and
 * count helpers are shared with the comparison messages.
 */
#include "replay_listing.h"

#include <cstdio>

namespace replay {

namespace {

// Right-aligned in a column, or on its own.
std::string seconds(int64_t offsetUs, double speed, int width = 12) {
    char text[32];
    // The record's offset is divided by speed: at speed 2, an offset of 3 s shows as 1.500000. A
    // width of 0 leaves no padding.
    std::snprintf(text, sizeof text, "%*.6f", width, double(offsetUs) / 1e6 / speed);
    return text;
}

std::string onOff(bool on) {
    return on ? "1" : "0";
}

std::string stepInWords(const Step& step, const std::string& port) {
    switch (step.kind) {
    case StepKind::send:
        return "envoi de " + std::to_string(step.bytes.size()) +
               (step.bytes.size() == 1 ? " octet : " : " octets : ") + bytesInWords(step.bytes);
    case StepKind::dtr:
        return "DTR " + onOff(step.on);
    case StepKind::rts:
        return "RTS " + onOff(step.on);
    case StepKind::breakOn:
        return "début du break";
    case StepKind::breakOff:
        return "fin du break";
    case StepKind::close:
        return "fermeture de " + port;
    case StepKind::open:
        return "ouverture de " + port + " : " + step.bytes;
    case StepKind::lost:
        return "perte de " + port + " (jouée comme une fermeture)";
    case StepKind::back:
        return "retour de " + port + " : " + step.bytes;
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

} // namespace

std::string bytesInWords(std::string_view bytes, size_t most) {
    const std::string_view shown = bytes.substr(0, most);
    std::string hex, text;
    char digits[4];
    for (const char c : shown) {
        std::snprintf(digits, sizeof digits, "%02x", unsigned(uint8_t(c)));
        if (!hex.empty()) hex += ' ';
        hex += digits;
        // Only printable ASCII, 0x20 to 0x7e, is shown as text; "AT\r" gives "41 54 0d  « AT. »".
        text += uint8_t(c) >= 0x20 && uint8_t(c) < 0x7f ? c : '.';
    }
    // When bytes were cut, the ellipsis follows both the hexadecimal and the text.
    const char* more = bytes.size() > most ? " …" : "";
    return hex + more + "  « " + text + more + " »";
}

std::string countWords(size_t count, const std::string& singular, const std::string& plural) {
    // Zero takes the plural, as does every count but 1.
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string listingOf(const ReplayPlan& plan, int port, double speed) {
    const std::string name = "COM" + std::to_string(port);
    size_t received = 0;
    for (const auto& r : plan.received) received += r.bytes.size();
    std::string out = "Enregistrement de COM" + std::to_string(plan.recordedPort) + " rejoué sur " +
                      name + " : " + countWords(plan.steps.size(), "événement", "événements") +
                      " en " + seconds(plan.endUs, speed, 0) + " s, " +
                      countWords(received, "octet reçu attendu", "octets reçus attendus") + "\n";
    if (plan.cutAt)
        out += "Enregistrement coupé à l'octet " + std::to_string(*plan.cutAt) +
               " : rejoué jusque-là\n";
    // The events numbered as the replay's messages name them; the first
    // opening and the end are none.
    const auto line = [&](const std::string& number, int64_t offsetUs, const std::string& what) {
        char column[16];
        // The step number is right-aligned in five characters and left blank for the opening and
        // the end, so steps keep the numbers 1 to n that the messages use.
        std::snprintf(column, sizeof column, "%5s ", number.c_str());
        out += column + seconds(offsetUs, speed) + "  " + what + "\n";
    };
    // The first opening is not a step: it is built from the plan's own settings, DTR and RTS, at
    // offset 0.
    line("", 0,
         "ouverture de " + name + " : " + plan.settings + ", DTR " + onOff(plan.dtr) + ", RTS " +
             onOff(plan.rts));
    for (size_t i = 0; i < plan.steps.size(); ++i)
        line(std::to_string(i + 1), plan.steps[i].offsetUs, stepInWords(plan.steps[i], name));
    line("", plan.endUs, "fin");
    return out;
}

} // namespace replay
