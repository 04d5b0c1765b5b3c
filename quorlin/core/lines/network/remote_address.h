// A port on a server, as QUORLIN_COMn names it: "rfc2217://host:port" or
// "tcp://host:port".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

struct RemoteAddress {
    bool comPortControl = false; // RFC 2217; else raw TCP, the bytes only
    std::string host;            // a name, an IPv4 address, or IPv6 without its brackets
    std::string port;            // 1..65535, digits only
};

// The mapping starts with one of the two schemes.
bool namesRemotePort(std::string_view mapping);

// Empty when the text after the scheme is no host and port.
std::optional<RemoteAddress> parseRemoteAddress(std::string_view mapping);

} // namespace quorlin
