// Quorlin's C interface with std::string texts, for tests.
#pragma once

#include "quorlin.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

inline int16_t openCom(const std::string& settings) {
    return OPENCOM({settings.data(), int32_t(settings.size())});
}
inline void sendString(const std::string& bytes) {
    SENDSTRING({bytes.data(), int32_t(bytes.size())});
}
inline std::string readString() {
    const quorlin_text text = READSTRING();
    return text.size > 0 ? std::string(text.data, size_t(text.size)) : std::string();
}
inline std::string portInfo(int16_t n) {
    const quorlin_text text = PORTINFO(n);
    return text.size > 0 ? std::string(text.data, size_t(text.size)) : std::string();
}

// Reads with READBYTE until `count` bytes came or `timeoutMs` passed.
inline std::string readBytes(size_t count, int timeoutMs) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        const int16_t b = READBYTE();
        if (b < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            got += char(b);
    }
    return got;
}

// Waits until INBUFFER shows `count` bytes, or `timeoutMs` passed.
inline int16_t waitForInbuffer(int16_t count, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (INBUFFER() < count && std::chrono::steady_clock::now() < deadline) DELAY(1);
    return INBUFFER();
}

// Maps COMn to a device or "loopback" for the test's life.
class PortMapping {
  public:
    PortMapping(int port, const std::string& device) : name_("QUORLIN_COM" + std::to_string(port)) {
        setenv(name_.c_str(), device.c_str(), 1);
    }
    ~PortMapping() {
        CLOSECOM();
        unsetenv(name_.c_str());
    }

  private:
    std::string name_;
};
