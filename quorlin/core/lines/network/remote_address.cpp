/*
 * Splits a mapping into its scheme, host and port, or gives nothing when any part fails its check.
 * The scheme sets comPortControl, the last colon marks off the port, and the host is checked as
 * bracketed IPv6 text or else as a name or IPv4 address. The checks look only at characters;
 * nothing is resolved or connected here.
 */
#include "lines/network/remote_address.h"

#include <algorithm>

namespace quorlin {

namespace {

constexpr std::string_view rfc2217Scheme = "rfc2217://", tcpScheme = "tcp://";

bool isPortNumber(std::string_view text) {
    // At most five digits and no leading zero, so stoi cannot overflow and the port is 1..65535:
    // "65536" passes the digit check but fails the range, and "0" and "080" fail at once.
    if (text.empty() || text.size() > 5 || text[0] == '0') return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoi(std::string(text)) <= 65535;
}

bool isHostName(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_';
    });
}

// Inside brackets: hexadecimal groups, an embedded IPv4 address, a zone
// ("%eth0").
bool isIpv6Text(std::string_view text) {
    return text.find(':') != std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ':' || c == '.' || c == '%';
           });
}

} // namespace

bool namesRemotePort(std::string_view mapping) {
    return mapping.starts_with(rfc2217Scheme) || mapping.starts_with(tcpScheme);
}

std::optional<RemoteAddress> parseRemoteAddress(std::string_view mapping) {
    RemoteAddress address;
    if (mapping.starts_with(rfc2217Scheme)) {
        address.comPortControl = true;
        mapping.remove_prefix(rfc2217Scheme.size());
    } else if (mapping.starts_with(tcpScheme)) {
        mapping.remove_prefix(tcpScheme.size());
    } else {
        return std::nullopt;
    }
    // The last colon, because bracketed IPv6 text holds colons of its own: in "[::1]:2000" the
    // port is "2000".
    const size_t colon = mapping.rfind(':');
    if (colon == std::string_view::npos || !isPortNumber(mapping.substr(colon + 1)))
        return std::nullopt;
    std::string_view host = mapping.substr(0, colon);
    if (host.starts_with('[')) {
        if (!host.ends_with(']')) return std::nullopt;
        // The brackets are dropped; "[]" leaves an empty host, which isIpv6Text refuses for having
        // no colon.
        host = host.substr(1, host.size() - 2);
        if (!isIpv6Text(host)) return std::nullopt;
    } else if (!isHostName(host)) {
        return std::nullopt; // a bare IPv6 address is ambiguous without its brackets
    }
    address.host = host;
    // The port keeps the digits as written, since isPortNumber has already refused leading zeros
    // and values out of range.
    address.port = mapping.substr(colon + 1);
    return address;
}

} // namespace quorlin
