// What every guest test uses: a check printed as "ok:" or "FAILED:", the
// end line, times, and the routines with their texts as strings.
#pragma once

#include "quorlin.h"

#include <cstdio>
#include <ctime>
#include <string>

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

// "NAME TEST PASSED" or "NAME TEST FAILED"; the exit status.
inline int testEnd(const char* name) {
    std::printf("%s TEST %s\n", name, failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}

inline std::string ms(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", value);
    return text;
}

inline double wallMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline void sleepMs(double value) {
    const timespec pause{time_t(value / 1000), long(value * 1e6) % 1000000000};
    nanosleep(&pause, nullptr);
}

inline int16_t openCom(const std::string& settings) {
    return OPENCOM({settings.data(), int32_t(settings.size())});
}

inline std::string text(quorlin_text t) {
    return t.size > 0 ? std::string(t.data, size_t(t.size)) : std::string();
}

inline std::string portInfo(int16_t n) {
    return text(PORTINFO(n));
}

// The device file COMn is, from the first line of its description.
inline std::string deviceOf(int16_t n) {
    const std::string info = portInfo(n);
    return info.substr(0, info.find('\n'));
}

// Everything that comes back until `quietMs` pass with nothing new: a guest
// under software emulation drains a line a few bytes at a time.
inline std::string readUntilQuiet(size_t expected, int16_t quietMs) {
    std::string back;
    TIMEOUTS(quietMs);
    while (back.size() < expected) {
        const std::string got = text(READSTRING());
        if (got.empty()) break;
        back += got;
    }
    TIMEOUTS(0);
    return back;
}

// `size` bytes of every value, in a pattern that shows a byte out of place.
inline std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}
