// quorlin-check's command line.
#pragma once

#include "line_check.h"

#include <optional>
#include <string>
#include <vector>

struct CheckOptions {
    quorlin::CheckRequest request;
    std::string settingsText;    // as given, without the port
    std::vector<uint32_t> sweep; // rates to check one after the other
    bool json = false;
};

// The options, or nothing with `error` saying what is wrong (in French).
std::optional<CheckOptions> parseCheckOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

extern const char* const checkUsage;
