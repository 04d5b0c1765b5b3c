#include "remote_servers.h"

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
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, "%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == std::string("0100007F:") + hexPort && state == "0A") return true;
    }
    return false;
}

} // namespace

int freeTcpPort() {
    const int fd = listeningSocket(0);
    const int port = portOf(fd);
    close(fd);
    return port;
}

Ser2net::Ser2net(const std::string& device)
    : folder_(temporaryFolder()), config_(folder_ + "/ser2net.yaml"), rfc2217Port_(freeTcpPort()),
      tcpPort_(freeTcpPort()) {
    std::ostringstream yaml;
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
    while (!(listening(rfc2217Port_) && listening(tcpPort_))) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no ser2net");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopRfc2217Server::LoopRfc2217Server() : process_({"/usr/bin/python3", RFC2217_SERVER_SCRIPT}) {
    const std::string line = process_.nextLine(10000);
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("no rfc2217 server");
    port_ = std::stoi(line.substr(5));
}

ScriptedServer::ScriptedServer(std::function<void(int fd)> serve)
    : listener_(listeningSocket(0)), port_(portOf(listener_)) {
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
    thread_.join();
    close(listener_);
}
