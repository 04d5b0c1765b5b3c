/*
 * Starts the loopback servers the remote-port tests connect to, and gives their serve functions
 * small socket steps. Ser2net writes a YAML config with two accepters on free ports, runs ser2net
 * as a child, and polls the kernel's TCP table until both accepters listen. ScriptedServer accepts
 * connections in a thread and hands each one to its serve function; SilentServer, agreeToOpen and
 * flood are such functions. The Telnet helpers build IAC-framed com port subnegotiations and read
 * the client through quorlin's telnet Parser, and the read helpers give up after 10 s.
 */
#include "remote_servers.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listeningSocket(int port) {
    // Uses IPv4 on the loopback address only, and sets close-on-exec so children such as ser2net
    // do not inherit the socket.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, which portOf then reads back. A failed socket, bind
    // or listen throws.
    address.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        throw std::runtime_error("cannot listen");
    return fd;
}

int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Someone listens on 127.0.0.1:port (from the kernel's table, without
// connecting: a connection to ser2net opens its device).
bool listening(int port) {
    // Writes four upper-case hex digits, as the table writes ports: 2217 becomes 08A9.
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, "%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // Reads only the IPv4 table. State 0A is LISTEN, and the local field must be the loopback
        // address as the table writes it.
        if (local == std::string("0100007F:") + hexPort && state == "0A") return true;
    }
    return false;
}

} // namespace

// Closes the socket before returning, so the port is free to bind but not held.
int freeTcpPort() {
    const int fd = listeningSocket(0);
    const int port = portOf(fd);
    close(fd);
    return port;
}

// folder_ is declared before config_, so it is set first and config_ can build on it. The two
// ports are picked once, so start after kill listens on the same ports.
Ser2net::Ser2net(const std::string& device)
    : folder_(temporaryFolder()), config_(folder_ + "/ser2net.yaml"), rfc2217Port_(freeTcpPort()),
      tcpPort_(freeTcpPort()) {
    std::ostringstream yaml;
    // Writes one connection block per accepter, both on the same device at 9600 8N1. The rfc2217
    // accepter speaks Telnet with RFC 2217 over TCP, the raw one plain TCP, and kickolduser lets a
    // new client take the device.
    for (const auto& [name, accepter, port] :
         {std::tuple{"rfc2217", "telnet(rfc2217),tcp", rfc2217Port_},
          std::tuple{"raw", "tcp", tcpPort_}})
        yaml << "connection: &" << name << "\n"
             << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
             << "  connector: serialdev," << device << ",9600n81,local\n"
             << "  options:\n"
             << "    kickolduser: true\n";
    writeWholeFile(config_, yaml.str());
    start();
}

Ser2net::~Ser2net() {
    // The process goes first, as in kill, then the config and pid files, then the folder, which
    // rmdir removes only once it is empty.
    process_.reset();
    for (const char* file : {"/ser2net.yaml", "/ser2net.pid"}) unlink((folder_ + file).c_str());
    rmdir(folder_.c_str());
}

void Ser2net::kill() {
    process_.reset();
}

void Ser2net::start() {
    // -u: no UUCP lock files, which an unprivileged user cannot write.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/sbin/ser2net", "-n", "-u", "-c", config_, "-P", folder_ + "/ser2net.pid"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks the kernel table every 10 ms for up to 10 s, without connecting, until both accepters
    // listen.
    while (!(listening(rfc2217Port_) && listening(tcpPort_))) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no ser2net");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopRfc2217Server::LoopRfc2217Server() : process_({"/usr/bin/python3", RFC2217_SERVER_SCRIPT}) {
    const std::string line = process_.nextLine(10000);
    // The script's first line must be "port N"; rfind at 0 tests that prefix, and "port 40123"
    // gives 40123.
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("no rfc2217 server");
    port_ = std::stoi(line.substr(5));
}

ScriptedServer::ScriptedServer(std::function<void(int fd)> serve)
    : listener_(listeningSocket(0)), port_(portOf(listener_)) {
    // Serves connections one at a time, in accept order. Once the destructor shuts the listener
    // down, accept fails and the thread ends.
    thread_ = std::thread([this, serve = std::move(serve)] {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            serve(fd);
            close(fd);
        }
    });
}

ScriptedServer::~ScriptedServer() {
    shutdown(listener_, SHUT_RDWR); // ends the accept
    // Joins before closing so the thread never accepts on a closed or reused descriptor. A serve
    // function that is still running delays the join until it returns.
    thread_.join();
    close(listener_);
}

// Marks the connection as accepted, then reads and drops what comes until 10 s pass without data,
// the client closes, or an error occurs.
SilentServer::SilentServer()
    : server_([this](int fd) {
          accepted = true;
          char chunk[4096];
          for (;;) {
              pollfd p{fd, POLLIN, 0};
              if (poll(&p, 1, 10000) <= 0 || recv(fd, chunk, sizeof chunk, 0) <= 0) return;
          }
      }) {}

using namespace quorlin::telnet;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the result is not
// checked.
void sendAll(int fd, const std::string& data) {
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

std::string telnetNops(size_t count) {
    // count 3 gives six bytes, IAC NOP three times over.
    constexpr int nop = 241;
    return repeated(bytes({iac, nop}), count);
}

ClientRequests readRequests(int fd, size_t count) {
    ClientRequests seen;
    Parser parser;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With count 0, only a close or the deadline ends the loop; 50 ms polls keep the deadline
    // checked while nothing comes.
    while ((count == 0 || seen.requests.size() < count) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        // The parser lives outside the loop, so whatever it holds between chunks carries over to
        // the next read.
        parser.feed(chunk, size_t(n), seen);
    }
    return seen;
}

std::string readLineData(int fd, bool telnet, size_t count) {
    struct LineData final : Parser::Handler {
        void onData(const char* data, size_t size) override { bytes.append(data, size); }
        void onNegotiation(uint8_t, uint8_t) override {}
        void onSubnegotiation(uint8_t, std::string_view) override {}
        std::string bytes;
    } seen;
    Parser parser;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops once at least count bytes have come; a chunk may bring more, and those are kept.
    while (seen.bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        if (telnet)
            parser.feed(chunk, size_t(n), seen);
        else
            seen.bytes.append(chunk, size_t(n));
    }
    return seen.bytes;
}

std::string agreeing(const std::vector<std::string>& requests) {
    std::string answers;
    for (const auto& r : requests) {
        std::string answer = r;
        // The command code is the first byte. A server's answer uses the client's code plus 100,
        // so 1 becomes 101, and the value after the code is echoed unchanged.
        answer[0] = char(answer[0] + 100);
        answers += bytes({iac, sb, optionComPort});
        // The payload goes through appendEscaped between IAC SB COM-PORT-OPTION and IAC SE.
        appendEscaped(answer.data(), answer.size(), answers);
        answers += bytes({iac, se});
    }
    return answers;
}

void agreeToOpen(int fd) {
    // Sends DO for the com port option first, then waits for the five opening requests and agrees
    // to all of them.
    sendAll(fd, bytes({iac, doOption, optionComPort}));
    sendAll(fd, agreeing(readRequests(fd, openingRequests).requests));
}

void flood(int fd, const std::string& chunk, std::atomic<size_t>* received) {
    for (;;) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        if (p.revents & POLLIN) {
            char in[4096];
            const ssize_t n = recv(fd, in, sizeof in, MSG_DONTWAIT);
            if (n <= 0) return;
            if (received) *received += size_t(n);
        }
        // A full send buffer (EAGAIN) does not end the flood; the next poll tries again.
        if ((p.revents & POLLOUT) &&
            ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN)
            return;
        if (p.revents & (POLLERR | POLLHUP)) return;
    }
}
