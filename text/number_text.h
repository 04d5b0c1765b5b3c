// Numbers as the window shows them.
#pragma once

#include <QString>
#include <cstdint>

// Decimal digits, "-" before negatives, no leading blank.
QString numberText(int64_t value);
// At most 15 significant digits, no trailing zeros, no separator when whole;
// the decimal separator of the user's locale.
QString numberText(double value);
