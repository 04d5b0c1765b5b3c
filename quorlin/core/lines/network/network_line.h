// A port on a server reached over TCP: RFC 2217 (a serial port with its
// settings and modem lines) or raw TCP (the bytes only).
#pragma once

#include "line_settings.h"
#include "lines/line.h"
#include "lines/port_reader.h"

#include <memory>
#include <string>

namespace quorlin {

// Connecting gives up after this long, and so does waiting for the server's
// answers to the settings.
constexpr int64_t networkConnectLimitNs = 5'000'000'000;
constexpr int64_t networkAnswerLimitNs = 5'000'000'000;

// `mapping` is "rfc2217://host:port" or "tcp://host:port". Empty when it names
// no server, none answers in time, or the server refuses a setting. While it
// reports, it reads into `received` as bytes come.
//
// A server that ends its sending (a half-close) still gets ours until a send
// fails; from then on what is sent is dropped and counted. The port is gone
// once both ways have ended and everything received has been taken.
std::unique_ptr<Line> openNetworkLine(const std::string& mapping, const LineSettings& settings,
                                      const ReceivedBytes& received);

} // namespace quorlin
