// quorlin-extcap: the library's ports, and a tap of two, as Wireshark
// capture interfaces. Wireshark asks it for its interfaces and their
// settings, which it answers without opening a port, then starts it to
// capture into a FIFO, which it writes as events come until Wireshark stops
// it. What keeps a capture from starting goes to standard error in one line
// with a status that is not 0, where Wireshark shows it.
// Exit status: 0 answered, or stopped as asked (SIGTERM, SIGINT, the FIFO's
// reader gone); 1 stopped early (a port lost, the output failed); 2 could not
// start.
#include "extcap_answers.h"
#include "extcap_options.h"
#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int exitEarly = 1, exitCannotStart = 2;

int cannotStart(const std::string& why) {
    std::fprintf(stderr, "quorlin-extcap : %s\n", why.c_str());
    return exitCannotStart;
}

int answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return 0;
}

int capture(const ExtcapCall& call) {
    // The record's writer sees EPIPE when Wireshark closes the FIFO; a stop
    // while the FIFO waits for its reader ends that wait.
    catchStopSignals();

    std::string why;
    const std::optional<quorlin::TapRequest> request = captureRequest(call, numberedPorts(), why);
    std::unique_ptr<quorlin::TapSession> session =
        request ? quorlin::TapSession::open(*request, why) : nullptr;
    // Opened even to fail: Wireshark waits for its writer, and shows a
    // writer's error alone when the FIFO opened and stayed empty.
    const int fd = open(call.fifo.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return cannotStart(session ? call.fifo + " : " + std::strerror(errno) : why);
    if (!session) {
        close(fd);
        return cannotStart(why);
    }
    std::unique_ptr<quorlin::RecordFile> file =
        quorlin::RecordFile::onStream(fd, "la FIFO de Wireshark");
    if (!file) {
        close(fd);
        return cannotStart(call.fifo + " : " + std::strerror(errno));
    }
    // The record says on standard error when its output stops, and the FIFO
    // stops at every capture's end, when Wireshark stops reading: Wireshark
    // would show that as an error. This program says what must be said.
    const int ownError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (ownError >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
    if (quiet >= 0) close(quiet);
    const quorlin::TapEnd end = session->run(std::move(file), stopAsked);
    if (ownError >= 0) {
        dup2(ownError, STDERR_FILENO);
        close(ownError);
    }
    switch (end) {
    case quorlin::TapEnd::asked:
    case quorlin::TapEnd::limit:
    case quorlin::TapEnd::outputClosed:
        return 0;
    case quorlin::TapEnd::portLost:
        std::fprintf(stderr, "quorlin-extcap : un port est perdu ; la capture s'arrête\n");
        return exitEarly;
    case quorlin::TapEnd::outputFailed:
        std::fprintf(stderr, "quorlin-extcap : la FIFO de Wireshark : %s\n",
                     std::strerror(session->outputError()));
        return exitEarly;
    }
    return exitEarly;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") return answer(extcapUsage);
    std::string error;
    const std::optional<ExtcapCall> call = parseExtcapCall(arguments, error);
    if (!call) return cannotStart(error);
    switch (call->kind) {
    case ExtcapCall::Kind::interfaces:
        return answer(interfacesAnswer(numberedPorts()));
    case ExtcapCall::Kind::linkTypes:
        return answer(linkTypesAnswer());
    case ExtcapCall::Kind::config: {
        const std::string text = configAnswer(call->interface, numberedPorts());
        return text.empty() ? cannotStart("pas d'interface de ce nom : " + call->interface)
                            : answer(text);
    }
    case ExtcapCall::Kind::capture:
        return capture(*call);
    }
    return exitCannotStart;
}
