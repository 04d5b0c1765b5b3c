// quorlin-check's report: text for a person, JSON for a program.
#pragma once

#include "line_check.h"

#include <string>

struct CheckDescription {
    std::string settings; // "115200,N,8,1"
    int prbsOrder = 15;
};

std::string reportText(const quorlin::CheckReport& report, const CheckDescription& what);
std::string reportJson(const quorlin::CheckReport& report, const CheckDescription& what);
// The upper bound of the bit error rate at 95 % when none was seen in `bits`.
double errorRateBound(uint64_t bits);
