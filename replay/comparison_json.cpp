/*
 * Writes the outcome of a comparison as a single JSON object built by string concatenation.
 * Helpers turn bytes into hexadecimal, microseconds into fixed decimal numbers, and each side of a
 * byte or line difference into an object.
 */
#include "comparison_json.h"

#include <cstdio>

namespace replay {

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char digits[4];
    for (const char c : bytes) {
        // The cast through uint8_t keeps bytes above 0x7f from sign-extending, so each byte is
        // always two lowercase digits with no separator.
        std::snprintf(digits, sizeof digits, "%02x", unsigned(uint8_t(c)));
        out += digits;
    }
    return out;
}

// Microseconds as seconds or milliseconds, to the microsecond, or null.
std::string number(std::optional<int64_t> us, double unit) {
    if (!us) return "null";
    char text[32];
    // Seconds get six decimals and milliseconds three, both down to the microsecond: 1500 µs is
    // "0.001500" or "1.500".
    std::snprintf(text, sizeof text, unit == 1e6 ? "%.6f" : "%.3f", double(*us) / unit);
    return text;
}

std::string sideJson(const ByteDifference::Side& side) {
    return "{\"from\":" + std::to_string(side.from) + ",\"hex\":\"" + hex(side.bytes) +
           "\",\"at_s\":" + number(side.atUs, 1e6) + ",\"total\":" + std::to_string(side.total) +
           "}";
}

std::string lineSideJson(const LineDifference::Side& side) {
    // A side past the end of its changes is null as a whole, not an object with a null time.
    if (!side.atUs) return "null";
    return "{\"what\":\"" + side.what + "\",\"at_s\":" + number(side.atUs, 1e6) + "}";
}

} // namespace

std::string comparisonJson(const std::optional<ByteDifference>& bytes,
                           const AnswerComparison& answers, int64_t toleranceUs,
                           const std::optional<LineDifference>& lines) {
    std::string out = "{\"same\":";
    // True only when no byte differs, the answers agree and no line differs.
    out += !bytes && answers.same() && !lines ? "true" : "false";
    out += ",\"bytes\":{\"first_difference\":";
    out += bytes ? "{\"offset\":" + std::to_string(bytes->offset) +
                       ",\"expected\":" + sideJson(bytes->expected) +
                       ",\"received\":" + sideJson(bytes->received) + "}"
                 : std::string("null");
    out += "},\"answers\":{\"tolerance_ms\":" + number(toleranceUs, 1e3) +
           ",\"requests_recorded\":" + std::to_string(answers.recordedRequests) +
           ",\"requests_replayed\":" + std::to_string(answers.replayedRequests) + ",\"late\":[";
    for (size_t i = 0; i < answers.mismatches.size(); ++i) {
        const AnswerMismatch& m = answers.mismatches[i];
        // A comma precedes every entry but the first.
        out += (i ? "," : "") + std::string("{\"request\":") + std::to_string(m.request) +
               ",\"sent_at_s\":" + number(m.sentUs, 1e6) +
               ",\"recorded_delay_ms\":" + number(m.recordedDelayUs, 1e3) +
               ",\"replayed_delay_ms\":" + number(m.replayedDelayUs, 1e3) + "}";
    }
    out += "]},\"lines\":{\"first_difference\":";
    out += lines ? "{\"index\":" + std::to_string(lines->index) +
                       ",\"expected\":" + lineSideJson(lines->expected) +
                       ",\"received\":" + lineSideJson(lines->received) + "}"
                 : std::string("null");
    return out + "}}\n";
}

} // namespace replay
