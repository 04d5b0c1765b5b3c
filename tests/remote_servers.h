// Servers of remote ports for tests, each on 127.0.0.1 with a free port.
#pragma once

#include "lines/network/telnet_parser.h"
#include "serial_peer.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A port nobody listens on at the moment.
int freeTcpPort();

// Debian's ser2net in front of a device, with an RFC 2217 accepter and a raw
// TCP one; a new client takes the device over from an old one.
class Ser2net {
  public:
    explicit Ser2net(const std::string& device);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    std::string rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_); }
    std::string tcp() const { return "tcp://127.0.0.1:" + std::to_string(tcpPort_); }
    // Killed outright, and started again on the same ports.
    void kill();
    void start();

  private:
    std::string folder_, config_;
    int rfc2217Port_, tcpPort_;
    std::unique_ptr<ChildProcess> process_;
};

// python3-serial's RFC 2217 server over its loop:// port (tests/peer/rfc2217_server.py).
class LoopRfc2217Server {
  public:
    LoopRfc2217Server();
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

  private:
    ChildProcess process_;
    int port_ = 0;
};

// A server written in the test: `serve` gets each accepted connection's
// socket in turn until the server is destroyed.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::function<void(int fd)> serve);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string url(const char* scheme = "rfc2217") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

  private:
    int listener_ = -1, port_ = 0;
    std::thread thread_;
};

// Accepts, says so, and never answers.
class SilentServer {
  public:
    SilentServer();
    std::string url() const { return server_.url(); }
    std::atomic<bool> accepted{false}; // made before the server, which sets it

  private:
    ScriptedServer server_;
};

// Steps for the `serve` of a scripted RFC 2217 server.

std::string bytes(std::initializer_list<int> values);
void sendAll(int fd, const std::string& data);
std::string repeated(const std::string& piece, size_t times);
// `count` Telnet NOP commands.
std::string telnetNops(size_t count);

// The com port subnegotiations a client sent.
class ClientRequests final : public quorlin::telnet::Parser::Handler {
  public:
    void onData(const char*, size_t) override {}
    void onNegotiation(uint8_t, uint8_t) override {}
    void onSubnegotiation(uint8_t option, std::string_view payload) override {
        if (option == quorlin::telnet::optionComPort) requests.emplace_back(payload);
    }
    std::vector<std::string> requests;
};

// Reads from the client until it sent `count` requests, closed, or 10 s
// passed; with count 0, until it closes.
ClientRequests readRequests(int fd, size_t count);

// Reads the client's line data, Telnet commands left out when `telnet`, until
// `count` bytes came, the client closed, or 10 s passed.
std::string readLineData(int fd, bool telnet, size_t count);

// Each request answered as a server that took it (code + 100, same value).
std::string agreeing(const std::vector<std::string>& requests);

// Baud, data size, parity, stop size and the modem-state mask.
constexpr size_t openingRequests = 5;

// Takes com port control and agrees to every setting.
void agreeToOpen(int fd);

// Sends `chunk` again and again until the client goes; meanwhile counts what
// the client sends into `received` when given.
void flood(int fd, const std::string& chunk, std::atomic<size_t>* received = nullptr);
