/*
 * Turns quorlin-tap's arguments into TapOptions in one pass. A flag that takes a value consumes
 * the next argument, numeric flags are checked against limits, and anything else must be a port
 * number. After the loop, exactly two ports and an output are required, and the settings are
 * checked last. A repeated flag keeps its last value.
 */
#include "tap_options.h"
#include "number_argument.h"

#include "record/port_words.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const tapUsage =
    "usage : quorlin-tap COMa COMb -w FICHIER|- [--settings 9600,N,8,1] [--frame-gap MS]\n"
    "                    [--duration S] [--size MO] [--reconnect]\n";

std::optional<TapOptions> parseTapOptions(const std::vector<std::string>& arguments,
                                          std::string& error) {
    TapOptions options;
    std::string settings = "9600,N,8,1";
    std::vector<int> ports;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "-w" || argument == "--settings" ||
                                argument == "--frame-gap" || argument == "--duration" ||
                                argument == "--size";
        // A value flag given as the last argument is an error rather than a read past the end. The
        // ++i below keeps its value from being taken as a port.
        if (takesValue && i + 1 == arguments.size()) {
            error = argument + " attend une valeur";
            return std::nullopt;
        }
        const std::string value = takesValue ? arguments[++i] : std::string();
        if (argument == "-w") {
            options.output = value;
        } else if (argument == "--settings") {
            settings = value;
        } else if (argument == "--reconnect") {
            options.request.reconnect = true;
        } else if (argument == "--frame-gap" || argument == "--duration" || argument == "--size") {
            const std::optional<double> number = numberArgument(value, 1e18);
            // numberArgument caps values at 1e18. --size is in megabytes, so it may go up to 1e12
            // to keep the byte count within 1e18. --frame-gap is in milliseconds, at most 60000.
            if (!number || (argument == "--size" && *number * 1e6 > 1e18) ||
                (argument == "--frame-gap" && *number > 60000)) {
                error = argument + " : nombre illisible ou hors limites : " + value;
                return std::nullopt;
            }
            // Milliseconds become nanoseconds (2.5 gives 2'500'000), and decimal megabytes become
            // bytes (1.5 gives 1'500'000).
            if (argument == "--frame-gap") options.request.gapNs = int64_t(*number * 1e6);
            if (argument == "--duration") options.request.seconds = *number;
            if (argument == "--size") options.request.bytes = uint64_t(*number * 1e6);
        } else if (const std::optional<int> port = quorlin::portNumber(argument)) {
            ports.push_back(*port);
        } else {
            error = "argument inconnu : " + argument;
            return std::nullopt;
        }
    }
    // The first port given becomes portA and the second portB.
    if (ports.size() != 2) {
        error = "il faut deux ports, COMa et COMb";
        return std::nullopt;
    }
    if (options.output.empty()) {
        error = "il faut -w FICHIER, ou -w - pour la sortie standard";
        return std::nullopt;
    }
    // The settings are parsed with the first port's name in front, for example "COM3,9600,N,8,1".
    const std::optional<quorlin::LineSettings> parsed =
        quorlin::parseLineSettings("COM" + std::to_string(ports[0]) + "," + settings);
    if (!parsed) {
        error = "réglages illisibles : " + settings;
        return std::nullopt;
    }
    options.request.settings = *parsed;
    options.request.portA = ports[0];
    options.request.portB = ports[1];
    return options;
}
