// Which other processes hold a device, read from /proc without opening it:
// opening a terminal raises DTR and RTS under the program that has it.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorlin {

struct PortHolder {
    int pid = 0;
    std::string name; // the process's command name
};

// Every process but this one that has the character device `node` open, or
// a lock on its device file, by process id. /proc/PID/fd shows a user only
// their own processes unless root; /proc/locks shows every lock to everyone.
std::vector<PortHolder> portHolders(const struct stat& node, const std::string& procRoot = "/proc");

} // namespace quorlin
