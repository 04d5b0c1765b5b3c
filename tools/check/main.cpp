// quorlin-check: checks a line to its limit with a pseudo-random pattern.
// Exit status: 0 clean, 1 errors or losses found, 2 could not run, 130
// stopped by Ctrl-C (with the report so far).
#include "check_options.h"
#include "check_report.h"
#include "record/port_words.h"
#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The exit statuses besides 0 for a clean check.
constexpr int exitFaults = 1, exitCannotRun = 2, exitStopped = 130;

int cannotRun(const std::string& why) {
    std::fprintf(stderr, "quorlin-check : %s\n", why.c_str());
    return exitCannotRun;
}

// The settings text with another rate.
std::string atRate(const std::string& settings, uint32_t baud) {
    // Replaces what comes before the first comma: "9600,N,8,1" at 115200 becomes "115200,N,8,1".
    // Settings with no comma become just the rate.
    const size_t comma = settings.find(',');
    return std::to_string(baud) + (comma == std::string::npos ? "" : settings.substr(comma));
}

} // namespace

int main(int argc, char** argv) {
    // --help or -h anywhere wins over every other argument, even ones that cannot be read.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            std::fputs(checkUsage, stdout);
            return 0;
        }
    std::string error;
    std::optional<CheckOptions> options = parseCheckOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "quorlin-check : %s\n%s", error.c_str(), checkUsage);
        return exitCannotRun;
    }
    // Set up before the first check, so Ctrl-C sets stopAsked, which run receives, and the report
    // so far still gets printed.
    catchStopSignals();

    std::vector<uint32_t> rates = options->sweep;
    // With no sweep there is a single pass at the rate that --settings gave.
    if (rates.empty()) rates.push_back(options->request.settings.baud);
    // Progress is drawn only when stderr is a terminal and the output is not JSON.
    const bool onTerminal = isatty(STDERR_FILENO) && !options->json;
    bool clean = true;
    for (const uint32_t baud : rates) {
        quorlin::CheckRequest request = options->request;
        const std::string settings = atRate(options->settingsText, baud);
        const std::optional<quorlin::LineSettings> parsed =
            quorlin::parseLineSettings("COM" + std::to_string(request.portA) + "," + settings);
        if (!parsed) return cannotRun("réglages illisibles : " + settings);
        request.settings = *parsed;
        std::unique_ptr<quorlin::LineCheck> check = quorlin::LineCheck::open(request, error);
        if (!check) return cannotRun(error);
        const quorlin::CheckReport report =
            check->run(stopAsked, [onTerminal](uint64_t sent, uint64_t came) {
                if (onTerminal)
                    std::fprintf(stderr, "\r%llu octets envoyés, %llu revenus ",
                                 (unsigned long long)sent, (unsigned long long)came);
            });
        // Carriage return and clear-to-end-of-line wipe the progress line before the report.
        if (onTerminal) std::fputs("\r\033[K", stderr);
        // If nothing came back at any rate, the program stops with status 2 and no report, even
        // after earlier rates passed.
        if (report.nothingCame)
            return cannotRun(quorlin::portName(request.portA) + " : rien n'est revenu");
        const CheckDescription what{settings, request.prbsOrder};
        std::fputs((options->json ? reportJson(report, what) : reportText(report, what)).c_str(),
                   stdout);
        // One faulty rate is enough to make the final status 1.
        clean = clean && report.clean();
        // The report for this rate has already been printed; later rates are skipped.
        if (report.stopped) return exitStopped;
    }
    return clean ? 0 : exitFaults;
}
