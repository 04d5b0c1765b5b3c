/*
 * Lists the ttys under the sysfs class folder that have a device behind them and maps COMn to the
 * nth of that list under the device root. Ports go into two groups. Built-in UARTs are those with
 * a readable, nonzero type. Adapters are those with no type file. Each group is sorted in natural
 * order, and the list is read afresh at every call.
 */
#include "ports/port_enumeration.h"

#include "ports/file_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace quorlin {

namespace {

namespace fs = std::filesystem;

// "ttyS2" before "ttyS10", "1-2" before "1-10": runs of digits compare as numbers.
bool naturalLess(const std::string& a, const std::string& b) {
    // Walks both strings together. Where both hold a digit, whole digit runs are compared as
    // numbers; anywhere else, characters are compared one by one.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit((unsigned char)a[i]) && std::isdigit((unsigned char)b[j])) {
            const size_t iEnd = a.find_first_not_of("0123456789", i);
            const size_t jEnd = b.find_first_not_of("0123456789", j);
            std::string x = a.substr(i, iEnd - i), y = b.substr(j, jEnd - j);
            // Leading zeros are stripped so that a longer run means a larger number. "9" sorts
            // before "10" because it has fewer digits. "007" and "7" tie, and the scan moves past
            // both.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            // find_first_not_of gives npos when the digits run to the end of the string; min
            // brings the index back to the size.
            i = std::min(iEnd, a.size());
            j = std::min(jEnd, b.size());
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // Reached when one string or both are used up. The one with less left is smaller, so "ttyS"
    // sorts before "ttyS1". Equal strings give false.
    return a.size() - i < b.size() - j;
}

} // namespace

std::vector<SerialPortEntry> serialPorts(const std::string& sysRoot) {
    std::vector<SerialPortEntry> builtIn, adapters;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sysRoot) / "class" / "tty", error)) {
        const fs::path ttyDir = entry.path();
        // Virtual consoles, pseudo-terminals and the like have no device.
        const fs::path device = fs::canonical(ttyDir / "device", error);
        if (error) continue;
        SerialPortEntry port{ttyDir.filename().string(),
                             device.lexically_relative(fs::path(sysRoot)).string()};
        const std::optional<std::string> typeText = fileText((ttyDir / "type").string());
        std::istringstream typeFile(typeText.value_or(""));
        int type = 0;
        // A port with no type file is not a serial-core port and counts as an adapter. A type file
        // holding 0, or no number at all, puts the port in neither list.
        if (!typeText)
            adapters.push_back(std::move(port));
        else if (typeFile >> type && type != 0)
            builtIn.push_back(std::move(port));
    }
    std::sort(builtIn.begin(), builtIn.end(),
              [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
    // Adapters sort by their device's path, not their name, so a device under ".../1-2" comes
    // before one under ".../1-10" whatever tty names the kernel gave them.
    std::sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) {
        return naturalLess(a.physicalPath, b.physicalPath);
    });
    builtIn.insert(builtIn.end(), adapters.begin(), adapters.end());
    return builtIn;
}

std::string enumeratedDevice(int port, const std::string& sysRoot, const std::string& devRoot) {
    const std::vector<SerialPortEntry> ports = serialPorts(sysRoot);
    // COM numbers start at 1, so port 1 is ports[0]. Zero, negatives and numbers beyond the list
    // give an empty path.
    if (port < 1 || size_t(port) > ports.size()) return {};
    return devRoot + "/" + ports[size_t(port) - 1].name;
}

} // namespace quorlin
