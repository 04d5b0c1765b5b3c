/*
 * Turns quorlin-check's arguments into CheckOptions in one pass. Each option that takes a value
 * uses up the next argument. Its number is read with numberArgument and then checked here for
 * range and for being whole. Any other argument must be a port name. The one or two ports are
 * counted, and the settings parsed, only after the pass, so --settings may come before or after
 * the ports. Errors come back in French through `error`.
 */
#include "check_options.h"

#include "number_argument.h"
#include "prbs.h"
#include "record/port_words.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

const char* const checkUsage =
    "usage : quorlin-check COMn [COMm] [--settings 9600,N,8,1] [--prbs 7|15|23]\n"
    "                      [--seconds S | --bytes N] [--latency N] [--lines]\n"
    "                      [--sweep 9600,115200,...] [--json]\n";

std::optional<CheckOptions> parseCheckOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    CheckOptions options;
    // Used when --settings is not given.
    options.settingsText = "9600,N,8,1";
    std::vector<int> ports;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--settings" || argument == "--prbs" ||
                                argument == "--seconds" || argument == "--bytes" ||
                                argument == "--latency" || argument == "--sweep";
        // Checked before the value is read, so an option given last never reads past the end.
        if (takesValue && i + 1 == arguments.size()) {
            error = argument + " attend une valeur";
            return std::nullopt;
        }
        // The ++i uses up the value, so the loop does not read it again as an argument.
        const std::string value = takesValue ? arguments[++i] : std::string();
        const auto bad = [&] {
            error = argument + " : valeur illisible ou hors limites : " + value;
            return std::nullopt;
        };
        if (argument == "--settings") {
            options.settingsText = value;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--lines") {
            options.request.lines = true;
        } else if (argument == "--prbs") {
            const std::optional<double> order = numberArgument(value, 23);
            // int() truncates, so the floor comparison is what turns away an order such as 7.5.
            if (!order || !quorlin::Prbs::known(int(*order)) || *order != std::floor(*order))
                return bad();
            options.request.prbsOrder = int(*order);
        } else if (argument == "--seconds") {
            const std::optional<double> seconds = numberArgument(value, 1e6);
            // Only zero is turned away here; a fractional number of seconds is kept as given.
            if (!seconds || *seconds == 0) return bad();
            options.request.seconds = *seconds;
        } else if (argument == "--bytes") {
            const std::optional<double> bytes = numberArgument(value, 1e15);
            if (!bytes || *bytes < 1 || *bytes != std::floor(*bytes)) return bad();
            options.request.bytes = uint64_t(*bytes);
        } else if (argument == "--latency") {
            const std::optional<double> count = numberArgument(value, 1e6);
            if (!count || *count < 1 || *count != std::floor(*count)) return bad();
            options.request.latencyCount = int(*count);
        } else if (argument == "--sweep") {
            std::istringstream rates(value);
            // Each comma-separated item is one rate. A second --sweep adds to the same list. An
            // empty value gives no item, so the emptiness check below turns it away.
            for (std::string rate; std::getline(rates, rate, ',');) {
                const std::optional<double> baud = numberArgument(rate, 4e9);
                if (!baud || *baud < 1 || *baud != std::floor(*baud)) return bad();
                options.sweep.push_back(uint32_t(*baud));
            }
            if (options.sweep.empty()) return bad();
        } else if (const std::optional<int> port = quorlin::portNumber(argument)) {
            ports.push_back(*port);
        } else {
            error = "argument inconnu : " + argument;
            return std::nullopt;
        }
    }
    // One port is a loopback and two are ports linked together; any other count is an error.
    if (ports.empty() || ports.size() > 2) {
        error = "il faut un port (qui revient sur lui-même) ou deux (reliés l'un à l'autre)";
        return std::nullopt;
    }
    const std::optional<quorlin::LineSettings> parsed =
        quorlin::parseLineSettings("COM" + std::to_string(ports[0]) + "," + options.settingsText);
    if (!parsed) {
        error = "réglages illisibles : " + options.settingsText;
        return std::nullopt;
    }
    options.request.settings = *parsed;
    options.request.portA = ports[0];
    // portB is 0 when only one port was given.
    options.request.portB = ports.size() == 2 ? ports[1] : 0;
    return options;
}
