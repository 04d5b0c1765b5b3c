// Why the last open of a device was refused, when only an open can tell: a
// terminal marked exclusive (TIOCEXCL) keeps no trace that can be read
// without opening it, and opening it to ask would raise DTR and RTS under
// the program that holds it.
#pragma once

#include <string>
#include <sys/types.h>

namespace quorlin {

enum class OpenRefusal {
    none,
    exclusive, // marked exclusive by another program
    locked,    // locked (flock) by another program
};

// The last open of a device path, kept by whoever opens devices for the
// port's description: `none` when it opened.
struct LastOpen {
    std::string path;
    OpenRefusal refusal = OpenRefusal::none;
    dev_t opened = 0; // the device number opened, when it opened

    // What the last open of `device` met; none when it opened or was not the
    // last one tried.
    OpenRefusal of(const std::string& device) const {
        return device == path ? refusal : OpenRefusal::none;
    }
};

} // namespace quorlin
