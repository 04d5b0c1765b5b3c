// quorlin-extcap's command line, as Wireshark calls it: one of its questions
// (interfaces, link types, a dialog's settings), or a capture with the
// dialog's values.
#pragma once

#include "numbered_ports.h"
#include "tap_session.h"

#include <optional>
#include <string>
#include <vector>

struct ExtcapCall {
    enum class Kind { interfaces, linkTypes, config, capture };
    Kind kind = Kind::interfaces;
    std::string interface; // --extcap-interface
    std::string fifo;      // --fifo, for a capture
    std::string settings = "9600,N,8,1";
    std::optional<int> portA, portB; // the tap's ports; by default the first two
    std::optional<int64_t> gapNs;
};

// The call, or nothing with `error` saying what is wrong (in French).
std::optional<ExtcapCall> parseExtcapCall(const std::vector<std::string>& arguments,
                                          std::string& error);

// What a capture of `call` listens to: port B alone for a port's interface;
// for the tap, ports A and B, by default the first two of `ports`.
std::optional<quorlin::TapRequest>
captureRequest(const ExtcapCall& call, const std::vector<NumberedPort>& ports, std::string& error);

extern const char* const extcapUsage;
