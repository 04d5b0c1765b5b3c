/*
 * Test helpers for starting programs, linking two pseudo-terminals and handling whole files. spawn
 * starts a program with posix_spawn and can hand back the read end of a pipe holding its standard
 * output. PtyPair runs socat to link two raw ptys under symlinks in a fresh temporary folder, and
 * can stop and restart it under the same names. ChildProcess reads its child's output line by line
 * through poll, and kills and reaps the child when destroyed. PeerProcess is a ChildProcess that
 * runs the system python3 on the peer script.
 */
#include "serial_peer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// posix_spawn does not search PATH, so args[0] must be a full path. With output, the child's
// stdout becomes the pipe's write end; the parent closes its own copy so that reads see end of
// file once the child exits.
int spawn(const std::vector<std::string>& args, int* output) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (output) {
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeFds[1]);
        *output = pipeFds[0];
    }
    if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Polls every 5 ms without blocking; returns the exit code, 128 when the child ended other than by
// exit, or -1 when the deadline passes with it still running.
int waitForExit(int pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool exists(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0;
}

} // namespace

std::string temporaryFolder() {
    std::string pattern = "/tmp/tavrell-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the returned string is the created folder's
    // name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string everyByte(size_t size) {
    std::string bytes(size, '\0');
    // For example, size 300 gives 0..255 and then 0..43.
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i % 256);
    return bytes;
}

// folder_ is declared before near_ and far_, so it is set before they are built from it.
PtyPair::PtyPair() : folder_(temporaryFolder()), near_(folder_ + "/near"), far_(folder_ + "/far") {
    start();
}

PtyPair::~PtyPair() {
    stop();
    // rmdir removes only an empty folder, so stop must first unlink the two links.
    rmdir(folder_.c_str());
}

void PtyPair::start() {
    pid_ = spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + near_, "pty,raw,echo=0,link=" + far_},
                 nullptr);
    // Waits up to 400 × 5 ms, two seconds, for socat to create both links.
    for (int i = 0; i < 400 && !(exists(near_) && exists(far_)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!exists(near_) || !exists(far_)) throw std::runtime_error("socat made no pty pair");
}

void PtyPair::stop() {
    if (pid_ <= 0) return;
    // SIGTERM first, SIGKILL only if socat is still running after 5 s.
    kill(pid_, SIGTERM);
    if (waitForExit(pid_, 5000) < 0) {
        kill(pid_, SIGKILL);
        waitForExit(pid_, 5000);
    }
    // Clearing pid_ makes a second stop a no-op and lets start run again under the same link
    // names.
    pid_ = -1;
    unlink(near_.c_str());
    unlink(far_.c_str());
}

namespace {
std::vector<std::string> peerCommand(const std::vector<std::string>& args) {
    // Debian's python3-serial is importable only from the system's python.
    std::vector<std::string> all{"/usr/bin/python3", PEER_SCRIPT};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}
} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    pid_ = spawn(argv, &output_);
}

PeerProcess::PeerProcess(const std::vector<std::string>& args) : ChildProcess(peerCommand(args)) {}

// The child is killed whether or not it has already exited; waitForExit then reaps it.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitForExit(pid_, 5000);
    }
    if (output_ >= 0) close(output_);
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

// Reads a byte at a time so nothing past the newline is consumed and the next call starts there.
// Polls in 50 ms slices; a partial line is dropped on timeout, end of file or read error, and an
// empty line looks the same as a timeout.
std::string ChildProcess::nextLine(int timeoutMs) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(output_, &c, 1) != 1) break;
        if (c == '\n') return seen;
        seen += c;
    }
    return {};
}

// Lines that differ are discarded; each nextLine gets only the time left before the shared
// deadline.
bool ChildProcess::waitForLine(const std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (nextLine(int(left.count())) == line) return true;
    }
    return false;
}

int ChildProcess::wait(int timeoutMs) {
    const int status = waitForExit(pid_, timeoutMs);
    // pid_ is cleared only once the child is reaped, so after a timeout the destructor still kills
    // it.
    if (status >= 0) pid_ = -1;
    return status;
}
