/*
 * Finds the other processes holding a character device in two ways and merges the results. The
 * first is the locks file under the proc root, where a line's device and inode must match the
 * node's. The second is each process's fd folder, where a link must resolve to a character device
 * with the node's rdev. The ids are then sorted, duplicates removed, and this process and
 * non-positive ids dropped. Only then is each remaining process's command name read.
 */
#include "ports/port_holders.h"

#include "ports/file_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

// Only names made all of digits under the proc root are processes; entries such as "self" or
// "locks" are skipped.
bool isProcessId(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
}

// Stat of a descriptor's link follows it to the file without opening it.
bool hasOpen(const fs::path& process, dev_t device) {
    std::error_code error;
    // An fd folder that cannot be listed, or an error partway through, ends the scan with false.
    for (fs::directory_iterator fd(process / "fd", error), end; !error && fd != end;
         fd.increment(error)) {
        struct stat target {};
        // Compares st_rdev, the device the character node stands for, so another node for the same
        // device also matches.
        if (stat(fd->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
            target.st_rdev == device)
            return true;
    }
    return false;
}

// Lines of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a
// waiting lock has "->" after the number and holds nothing yet.
std::vector<int> lockHolders(const struct stat& node, const std::string& procRoot) {
    std::vector<int> pids;
    std::istringstream locks(fileText(procRoot + "/locks").value_or(""));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        // A waiting lock has "->" as its second field and is skipped; a blank line fails the read
        // and is skipped too.
        if (!(fields >> number >> kind) || kind == "->") continue;
        unsigned major_ = 0, minor_ = 0;
        unsigned long inode = 0;
        // The file field is major:minor in hex followed by the inode in decimal. It is matched
        // against the node file's own st_dev and st_ino: "00:05:87" needs major 0, minor 5 and
        // inode 87.
        if (fields >> mode >> access >> pid >> file &&
            std::sscanf(file.c_str(), "%x:%x:%lu", &major_, &minor_, &inode) == 3 &&
            major_ == major(node.st_dev) && minor_ == minor(node.st_dev) && inode == node.st_ino)
            pids.push_back(std::atoi(pid.c_str()));
    }
    return pids;
}

std::string commandName(const std::string& procRoot, int pid) {
    return fileFirstLine(procRoot + "/" + std::to_string(pid) + "/comm");
}

} // namespace

std::vector<PortHolder> portHolders(const struct stat& node, const std::string& procRoot) {
    std::vector<int> pids = lockHolders(node, procRoot);
    std::error_code error;
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end;
         process.increment(error)) {
        const std::string name = process->path().filename().string();
        if (isProcessId(name) && hasOpen(process->path(), node.st_rdev))
            pids.push_back(std::atoi(name.c_str()));
    }
    // A process that both locks and holds the device appears in both lists; sort and unique leave
    // it once.
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    std::vector<PortHolder> holders;
    for (const int pid : pids)
        if (pid > 0 && pid != getpid()) holders.push_back({pid, commandName(procRoot, pid)});
    return holders;
}

} // namespace quorlin
