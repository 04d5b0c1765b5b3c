#include "replay_listing.h"

#include <cstdio>

namespace replay {

namespace {

// Right-aligned in a column, or on its own.
std::string seconds(int64_t offsetUs, double speed, int width = 12) {
    char text[32];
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
    }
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
        text += uint8_t(c) >= 0x20 && uint8_t(c) < 0x7f ? c : '.';
    }
    const char* more = bytes.size() > most ? " …" : "";
    return hex + more + "  « " + text + more + " »";
}

std::string listingOf(const ReplayPlan& plan, int port, double speed) {
    const std::string name = "COM" + std::to_string(port);
    size_t received = 0;
    for (const auto& r : plan.received) received += r.bytes.size();
    std::string out = "Enregistrement de COM" + std::to_string(plan.recordedPort) + " rejoué sur " +
                      name + " : " + std::to_string(plan.steps.size()) + " événements en " +
                      seconds(plan.endUs, speed, 0) + " s, " + std::to_string(received) +
                      " octets reçus attendus\n";
    if (plan.cutAt)
        out += "Enregistrement coupé à l'octet " + std::to_string(*plan.cutAt) +
               " : rejoué jusque-là\n";
    out += seconds(0, speed) + "  ouverture de " + name + " : " + plan.settings + ", DTR " +
           onOff(plan.dtr) + ", RTS " + onOff(plan.rts) + "\n";
    for (const Step& step : plan.steps)
        out += seconds(step.offsetUs, speed) + "  " + stepInWords(step, name) + "\n";
    out += seconds(plan.endUs, speed) + "  fin\n";
    return out;
}

} // namespace replay
