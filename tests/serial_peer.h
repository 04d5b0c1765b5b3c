// A pseudo-terminal pair (socat) with python3-serial at the far end, for
// tests that need a real peer on a real tty.
#pragma once

#include <string>
#include <vector>

// Two linked pseudo-terminals; `near` is ours, `far` the peer's.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& near() const { return near_; }
    const std::string& far() const { return far_; }
    bool running() const { return pid_ > 0; }
    // The far end vanishing, and coming back under the same names.
    void stop();
    void start();

  private:
    std::string folder_, near_, far_;
    int pid_ = -1;
};

// A child process whose output is read line by line; killed if still
// running when destroyed.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the peer's output; empty on timeout.
    std::string nextLine(int timeoutMs);
    // Waits for that line on the peer's output (e.g. "ready"); false on timeout.
    bool waitForLine(const std::string& line, int timeoutMs);
    // The exit status, or -1 when it did not end in time.
    int wait(int timeoutMs);
    void signal(int number);

  private:
    int pid_ = -1;
    int output_ = -1;
};

// The peer script (tests/peer/serial_peer.py) with these arguments.
class PeerProcess : public ChildProcess {
  public:
    explicit PeerProcess(const std::vector<std::string>& args);
};

std::string temporaryFolder();
std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
// The bytes 0..255 in order, repeated to `size`.
std::string everyByte(size_t size = 256);
