// A port on a server reached over TCP: RFC 2217 (a serial port with its
// settings and modem lines) or raw TCP (the bytes only).
#pragma once

#include "line_settings.h"
#include "lines/line.h"

#include <memory>
#include <string>

namespace quorlin {

// Connecting gives up after this long, and so does waiting for the server's
// answers to the settings.
constexpr int64_t networkConnectLimitNs = 5'000'000'000;
constexpr int64_t networkAnswerLimitNs = 5'000'000'000;

// `mapping` is "rfc2217://host:port" or "tcp://host:port". Empty when it names
// no server, none answers in time, or the server refuses a setting.
std::unique_ptr<Line> openNetworkLine(const std::string& mapping, const LineSettings& settings);

} // namespace quorlin
