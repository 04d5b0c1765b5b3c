// The QUORLIN_COMn text of a port on a server.
#include "lines/network/remote_address.h"

#include <gtest/gtest.h>

namespace {

using quorlin::parseRemoteAddress;

// Brackets around an IPv6 host are stripped and a zone such as %eth0 is kept. These are refused:
// an unbracketed IPv6 host, a missing, zero, leading-zero, non-digit or above-65535 port, a path,
// another scheme, and a device path.
TEST(RemoteAddress, SchemesHostsAndPorts) {
    // Invalid rows keep an empty host and port, and these are never checked.
    struct Case {
        const char* mapping;
        bool valid, comPortControl;
        const char* host;
        const char* port;
    } cases[] = {
        {"rfc2217://127.0.0.1:2217", true, true, "127.0.0.1", "2217"},
        {"tcp://lab-pc.example:3001", true, false, "lab-pc.example", "3001"},
        {"rfc2217://[::1]:65535", true, true, "::1", "65535"},
        {"tcp://[fe80::1%eth0]:1", true, false, "fe80::1%eth0", "1"},
        {"rfc2217://::1:2217", false, false, "", ""},
        {"rfc2217://host", false, false, "", ""},
        {"rfc2217://host:", false, false, "", ""},
        {"rfc2217://:2217", false, false, "", ""},
        {"rfc2217://host:0", false, false, "", ""},
        {"rfc2217://host:65536", false, false, "", ""},
        {"rfc2217://host:02217", false, false, "", ""},
        {"rfc2217://host:22x7", false, false, "", ""},
        {"rfc2217://[::1:2217", false, false, "", ""},
        {"rfc2217://[]:2217", false, false, "", ""},
        {"tcp://host/path:2217", false, false, "", ""},
        {"telnet://host:23", false, false, "", ""},
        {"/dev/ttyS0", false, false, "", ""},
    };
    for (const auto& c : cases) {
        const auto address = parseRemoteAddress(c.mapping);
        // The ASSERT ends the test at the first row whose validity differs, and every failure
        // prints the row's mapping.
        ASSERT_EQ(address.has_value(), c.valid) << c.mapping;
        if (!address) continue;
        EXPECT_EQ(address->comPortControl, c.comPortControl) << c.mapping;
        EXPECT_EQ(address->host, c.host) << c.mapping;
        EXPECT_EQ(address->port, c.port) << c.mapping;
    }
    EXPECT_TRUE(quorlin::namesRemotePort("tcp://x"));
    EXPECT_FALSE(quorlin::namesRemotePort("loopback"));
}

} // namespace
