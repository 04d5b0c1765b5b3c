// What the guest tests hand the host through the console, the one way out of
// the virtual machine they have, for tests/guest/guest_records.py: files (a
// record) and moments.
#pragma once

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

// "@@FILE name" lines of base64, then "@@FILE name end".
inline void printFileToConsole(const std::string& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 57 bytes a line: 76 characters, each line whole in itself.
    for (size_t at = 0; at < bytes.size(); at += 57) {
        std::string line;
        for (size_t i = at; i < std::min(at + 57, bytes.size()); i += 3) {
            const size_t n = std::min<size_t>(3, bytes.size() - i);
            unsigned word = 0;
            for (size_t k = 0; k < 3; ++k)
                word = word << 8 | (k < n ? (unsigned char)bytes[i + k] : 0u);
            for (size_t k = 0; k < 4; ++k)
                line += k <= n ? digits[(word >> (18 - 6 * k)) & 63] : '=';
        }
        std::printf("@@FILE %s %s\n", name.c_str(), line.c_str());
    }
    std::printf("@@FILE %s end\n", name.c_str());
    std::fflush(stdout);
}

// "@@AT record what seconds": when something happened, on the real-time
// clock the record's stamps are on.
inline void printMoment(const std::string& record, const std::string& what) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("@@AT %s %s %lld.%06ld\n", record.c_str(), what.c_str(),
                static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    std::fflush(stdout);
}
