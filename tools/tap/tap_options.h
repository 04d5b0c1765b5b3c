// quorlin-tap's command line.
#pragma once

#include "tap_session.h"

#include <optional>
#include <string>
#include <vector>

struct TapOptions {
    quorlin::TapRequest request;
    std::string output; // a file, or "-" for standard output
};

// The options, or nothing with `error` saying what is wrong (in French).
std::optional<TapOptions> parseTapOptions(const std::vector<std::string>& arguments,
                                          std::string& error);

extern const char* const tapUsage;
