// A program that uses Quorlin while QUORLIN_RECORD records it, for the tests
// of a record made by the environment. COM2 is the loopback plug.
//   record_child session   opens and closes COM2 twice, with bytes each time
//   record_child traffic   bytes both ways until killed, "running" after 1.5 s
//   record_child full HOW  bytes both ways under a file size limit until the
//                          record stops, then checks that the line goes on;
//                          HOW: SIGXFSZ "ignored" or left at its "default",
//                          or "stderr-full" (default, and a standard error that
//                          is a full pipe nobody reads)
//   record_child nothing   the same with a limit of 0: not even the header fits
//   record_child opening   opens COM2 with a standard error that is a full pipe
#include "quorlin_calls.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const std::string& words) {
    std::printf("%s\n", words.c_str());
    std::fflush(stdout);
}

std::string roundTrip(const std::string& bytes) {
    sendString(bytes);
    return readBytes(bytes.size(), 5000);
}

int session() {
    for (const char* bytes : {"un", "deux"}) {
        if (openCom("COM2,115200,N,8,1") != 2 || roundTrip(bytes) != bytes) return 1;
        CLOSECOM();
    }
    return 0;
}

int traffic() {
    if (openCom("COM2,115200,N,8,1") != 2) return 1;
    const std::string chunk(64, 'x');
    TIMEINIT();
    bool told = false;
    while (TIMEREAD() < 60000) {
        roundTrip(chunk);
        if (!told && TIMEREAD() > 1500) {
            say("running");
            told = true;
        }
    }
    return 0;
}

// Standard error made a pipe already full, whose reader stays open and never
// reads.
bool fillStandardError() {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0) return false;
    close(ends[1]);
    fcntl(STDERR_FILENO, F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'e');
    while (write(STDERR_FILENO, block.data(), block.size()) > 0) {
    }
    while (write(STDERR_FILENO, block.data(), 1) > 0) {
    }
    return fcntl(STDERR_FILENO, F_SETFL, 0) == 0;
}

int full(const std::string& how, rlim_t size) {
    const rlimit limit{size, size};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    if (how == "ignored") std::signal(SIGXFSZ, SIG_IGN);
    if (how == "stderr-full" && !fillStandardError()) return 1;
    if (openCom("COM2,115200,N,8,1") != 2) return 1;
    const std::string chunk(256, 'y');
    TIMEINIT();
    while (RECORDSTATE() > 0 && TIMEREAD() < 30000) roundTrip(chunk);
    say("state " + std::to_string(RECORDSTATE()));
    say("line " + roundTrip("encore"));
    say("state " + std::to_string(RECORDSTATE()));
    return 0;
}

int opening() {
    if (!fillStandardError()) return 1;
    say(openCom("COM2,115200,N,8,1") == 2 ? "opened" : "not opened");
    say("line " + roundTrip("encore"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    say("pid " + std::to_string(getpid()));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "session") return session();
    if (mode == "traffic") return traffic();
    if (mode == "full") return full(argc > 2 ? argv[2] : "", 32768);
    if (mode == "nothing") return full("ignored", 0);
    if (mode == "opening") return opening();
    return 2;
}
