// quorlin-tap: hears the link between two devices on two ports and writes one
// record of it, as the first device's session.
// Exit status: 0 stopped as asked (Ctrl-C, SIGTERM, a limit, the reader of
// standard output gone), 1 stopped early (a port lost for good, the output
// failed), 2 could not start.
#include "stop_signals.h"
#include "tap_options.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exitEarly = 1, exitCannotStart = 2;

int cannotStart(const std::string& why) {
    std::fprintf(stderr, "quorlin-tap : %s\n", why.c_str());
    return exitCannotStart;
}

// Standard output for "-"; what exists and is no file (a FIFO, a terminal,
// /dev/null) is written as a stream; else a new file, beside one that exists.
std::unique_ptr<quorlin::RecordFile> output(const std::string& path) {
    if (path == "-") return quorlin::RecordFile::onStream(STDOUT_FILENO, "la sortie standard");
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode))
        return quorlin::RecordFile::create(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    std::unique_ptr<quorlin::RecordFile> file = quorlin::RecordFile::onStream(fd, path);
    if (!file) close(fd);
    return file;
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
    catchStopSignals();

    std::unique_ptr<quorlin::TapSession> session =
        quorlin::TapSession::open(options->request, error);
    if (!session) return cannotStart(error);
    std::unique_ptr<quorlin::RecordFile> file = output(options->output);
    if (!file)
        return cannotStart("impossible d'écrire " + options->output + " : " + std::strerror(errno));
    if (file->path() != options->output && options->output != "-")
        std::fprintf(stderr, "quorlin-tap : %s existe ; enregistrement dans %s\n",
                     options->output.c_str(), file->path().c_str());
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
