/*
 * Turns quorlin-replay's arguments into ReplayOptions. Options may come anywhere among the two
 * words, and each value is checked whole as it is read. The rules that tie options together are
 * checked last, once every argument has been seen. Any mistake throws UsageError, with its message
 * in French.
 */
#include "replay_options.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace replay {

const char* const replayUsage =
    "usage : quorlin-replay [--dry-run] [--settings \"9600,N,8,1\"] [--speed F] [--record "
    "FICHIER]\n"
    "                       [--paced-by-answers [--answer-timeout MS]]\n"
    "                       [--compare [--ignore DÉCALAGE:LONGUEUR]... [--tolerance MS] [--json]]\n"
    "                       ENREGISTREMENT COMn\n";

namespace {

// from_chars reads no '+' sign and no spaces, and the whole text must be used, so "50ms" and " 50"
// fail. For double it also reads "inf" and "nan", which callers reject with isfinite.
template <typename Number> std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The match is case-insensitive, so "com7" gives 7. Four to six characters leave one to three
// digits; 0 means unreadable, as for "COM0", "COM256" or "COM-1".
int portOf(const std::string& word) {
    if (word.size() < 4 || word.size() > 6) return 0;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(uint8_t(word[i])) != "COM"[i]) return 0;
    const auto n = numberOf<int>(std::string_view(word).substr(3));
    return n && *n >= 1 && *n <= 255 ? *n : 0;
}

// Milliseconds, up to an hour.
int64_t microsecondsOf(const std::string& option, const std::string& text) {
    const auto ms = numberOf<double>(text);
    if (!ms || !std::isfinite(*ms) || *ms < 0 || *ms > 3.6e6)
        throw UsageError(option + " attend des millisecondes (« 50 »), pas « " + text + " »");
    // The conversion truncates toward zero: "0.5" gives 500 µs, and "0.0004" gives 0.
    return int64_t(*ms * 1000);
}

IgnoredBytes ignoredOf(const std::string& word) {
    const size_t colon = word.find(':');
    const auto offset = numberOf<size_t>(std::string_view(word).substr(0, colon));
    // No colon leaves length empty, so "12" alone is refused; "12:0" is refused too.
    const auto length = colon == std::string::npos
                            ? std::nullopt
                            : numberOf<size_t>(std::string_view(word).substr(colon + 1));
    if (!offset || !length || *length == 0)
        throw UsageError("--ignore attend DÉCALAGE:LONGUEUR (« 12:2 »), pas « " + word + " »");
    return {*offset, *length};
}

} // namespace

ReplayOptions parseReplayOptions(const std::vector<std::string>& args) {
    ReplayOptions options;
    std::vector<std::string> words;
    bool answerLimitGiven = false;
    // A repeated option keeps its last value, except --ignore, whose ranges add up.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and moves i past it, so a value starting
        // with '-' is not read as an option.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " attend une valeur");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--compare") {
            options.compare = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--settings") {
            options.settings = value();
            if (options.settings->empty()) throw UsageError("--settings vide");
        } else if (arg == "--speed") {
            const std::string& text = value();
            const auto speed = numberOf<double>(text);
            if (!speed || !std::isfinite(*speed) || *speed <= 0)
                throw UsageError("--speed attend un nombre positif (« 2 », « 0.5 »), pas « " +
                                 text + " »");
            options.speed = *speed;
        } else if (arg == "--record") {
            options.ownRecordPath = value();
            if (options.ownRecordPath.empty()) throw UsageError("--record attend un fichier");
        } else if (arg == "--paced-by-answers") {
            options.pacedByAnswers = true;
        } else if (arg == "--tolerance") {
            options.toleranceUs = microsecondsOf(arg, value());
            options.toleranceGiven = true;
        } else if (arg == "--answer-timeout") {
            options.answerLimitUs = microsecondsOf(arg, value());
            answerLimitGiven = true;
        } else if (arg == "--ignore") {
            options.ignored.push_back(ignoredOf(value()));
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("option inconnue : " + arg);
        } else {
            words.push_back(arg);
        }
    }
    // --help skips the checks below, so it works with or without words, though a bad value read
    // before it still throws.
    if (options.help) return options;
    if (words.size() != 2) throw UsageError("il faut un enregistrement et un port (COMn)");
    options.recordPath = words[0];
    options.port = portOf(words[1]);
    if (options.port == 0) throw UsageError("port « " + words[1] + " » illisible : COM1 à COM255");
    // These options only change the comparison, so without --compare they are refused rather than
    // ignored.
    if ((!options.ignored.empty() || options.toleranceGiven || options.json) && !options.compare)
        throw UsageError("--ignore, --tolerance et --json ne servent qu'avec --compare");
    if (answerLimitGiven && !options.pacedByAnswers)
        throw UsageError("--answer-timeout ne sert qu'avec --paced-by-answers");
    return options;
}

} // namespace replay
