// Why the last open of a device was refused, when only an open can tell: a
// terminal marked exclusive (TIOCEXCL) keeps no trace that can be read
// without opening it, and opening it to ask would raise DTR and RTS under
// the program that holds it.
#pragma once

#include <string>

namespace quorlin {

enum class OpenRefusal {
    none,
    exclusive, // marked exclusive by another program
    locked,    // locked (flock) by another program
};

// Noted by each open of a device path: `none` when it opened.
void noteOpenRefusal(const std::string& path, OpenRefusal refusal);
// What the last open of `path` met; none when it opened or was never tried.
OpenRefusal lastOpenRefusal(const std::string& path);

} // namespace quorlin
