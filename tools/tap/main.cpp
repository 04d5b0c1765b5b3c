// quorlin-tap: hears the link between two devices on two ports and writes one
// record of it, as the first device's session.
// Exit status: 0 stopped as asked (Ctrl-C, SIGTERM, a limit, the reader of
// standard output gone), 1 stopped early (a port lost for good, the output
// failed), 2 could not start.
#include "tap_options.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int exitEarly = 1, exitCannotStart = 2;

std::atomic<bool> stopAsked{false};

void askStop(int) {
    stopAsked = true;
}

int cannotStart(const std::string& why) {
    std::fprintf(stderr, "quorlin-tap : %s\n", why.c_str());
    return exitCannotStart;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            std::fputs(tapUsage, stdout);
            return 0;
        }
    std::string error;
    const std::optional<TapOptions> options = parseTapOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "quorlin-tap : %s\n%s", error.c_str(), tapUsage);
        return exitCannotStart;
    }
    // The record's writer sees EPIPE when the reader of standard output goes.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = askStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::unique_ptr<quorlin::TapSession> session =
        quorlin::TapSession::open(options->request, error);
    if (!session) return cannotStart(error);
    const bool toStandardOutput = options->output == "-";
    std::unique_ptr<quorlin::RecordFile> file =
        toStandardOutput ? quorlin::RecordFile::onStream(STDOUT_FILENO, "la sortie standard")
                         : quorlin::RecordFile::create(options->output);
    if (!file)
        return cannotStart("impossible d'écrire " + options->output + " : " + std::strerror(errno));
    const std::string written = file->path();
    if (!toStandardOutput && written != options->output)
        std::fprintf(stderr, "quorlin-tap : %s existe ; enregistrement dans %s\n",
                     options->output.c_str(), written.c_str());
    switch (session->run(std::move(file), stopAsked)) {
    case quorlin::TapEnd::asked:
    case quorlin::TapEnd::limit:
    case quorlin::TapEnd::outputClosed:
        return 0;
    case quorlin::TapEnd::portLost:
        std::fprintf(stderr, "quorlin-tap : un port est perdu ; l'enregistrement s'arrête\n");
        return exitEarly;
    case quorlin::TapEnd::outputFailed:
        // The record said why on standard error.
        return exitEarly;
    }
    return exitEarly;
}
