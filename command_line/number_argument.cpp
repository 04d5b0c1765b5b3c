/*
 * Parses with strtod and keeps the value only when all the text is used and it lies between 0 and
 * `most`.
 */
#include "number_argument.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> numberArgument(const std::string& text, double most) {
    char* end = nullptr;
    // Cleared first, so that only this strtod's own range error rejects the text.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 ||
        value > most)
        return std::nullopt;
    return value;
}
