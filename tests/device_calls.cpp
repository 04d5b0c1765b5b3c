#include "device_calls.h"

#include <algorithm>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
DeviceCalls recorded;
bool recording = false;
} // namespace

size_t DeviceCalls::count(unsigned long request) const {
    return size_t(std::count(ioctls.begin(), ioctls.end(), request));
}

DeviceCallRecording::DeviceCallRecording() {
    recorded = {};
    recording = true;
}

DeviceCallRecording::~DeviceCallRecording() {
    recording = false;
}

const DeviceCalls& DeviceCallRecording::calls() const {
    return recorded;
}

// Visible to the libraries, whose calls then resolve here first.
extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (recording) recorded.opened.push_back(path);
    return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (recording) recorded.ioctls.push_back(request);
    return int(syscall(SYS_ioctl, fd, request, argument));
}

__attribute__((visibility("default"))) int nanosleep(const timespec* duration, timespec* left) {
    if (recording) ++recorded.sleeps;
    return int(syscall(SYS_nanosleep, duration, left));
}
}
