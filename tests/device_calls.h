// What the library asks of the kernel, seen by standing in for open(),
// ioctl() and nanosleep() in the test program (the library's calls resolve to
// these first).
#pragma once

#include <string>
#include <vector>

struct DeviceCalls {
    std::vector<std::string> opened; // every path passed to open()
    std::vector<unsigned long> ioctls;
    size_t sleeps = 0;

    size_t count(unsigned long request) const;
};

// Records from its creation to its end; one at a time.
class DeviceCallRecording {
  public:
    DeviceCallRecording();
    ~DeviceCallRecording();
    DeviceCallRecording(const DeviceCallRecording&) = delete;
    DeviceCallRecording& operator=(const DeviceCallRecording&) = delete;

    const DeviceCalls& calls() const;
};
