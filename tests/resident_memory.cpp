/*
 * Reads the process's resident memory figures from /proc/self/status and resets their peak through
 * /proc/self/clear_refs.
 */
#include "resident_memory.h"

#include <fstream>
#include <string>

namespace {

long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}

} // namespace

long residentKb() {
    return statusKb("VmRSS:");
}

long peakResidentKb() {
    return statusKb("VmHWM:");
}

void resetPeakResident() {
    // Writing 5 to clear_refs is the Linux way to reset VmHWM to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}
