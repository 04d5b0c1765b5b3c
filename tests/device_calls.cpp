/*
 * Stands in for open(), ioctl() and nanosleep() in the test program. While a DeviceCallRecording
 * lives, each call is recorded. Each call then goes to the kernel by syscall(), because calling
 * the function's own name would resolve back here. While a WaitingModemLines lives, ioctl()
 * requests on its character device go first to modemAnswer, which answers as a UART would;
 * TIOCMIWAIT blocks on a pipe that is never written. The recording and the modem state are
 * file-scope globals, which is why each class allows one instance at a time.
 */
#include "device_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
// Filled only while recording is true; the DeviceCallRecording constructor empties it first.
DeviceCalls recorded;
bool recording = false;

// The device standing in for a UART, by its device number; 0 for none.
std::atomic<dev_t> modemDevice{0};
// Atomic because TIOCMIWAIT waits run on other threads. modemWaits counts the waits in progress.
// modemWaitsAsked counts the requests since the last WaitingModemLines was made. With
// modemDriverWaits false, the wait fails at once.
std::atomic<int> modemWaits{0};
std::atomic<int> modemWaitsAsked{0};
std::atomic<bool> modemDriverWaits{true};
// Never written: a blocking read on it ends as a driver's wait does.
int neverReady[2] = {-1, -1};

// Matches on the device number of a character device, so any path or descriptor reaching that
// device counts.
bool isModemDevice(int fd) {
    struct stat s {};
    const dev_t device = modemDevice.load();
    return device != 0 && fstat(fd, &s) == 0 && S_ISCHR(s.st_mode) && s.st_rdev == device;
}

// The answer of a UART with modem lines; -2 for a request it leaves to the
// pseudo-terminal.
int modemAnswer(unsigned long request, void* argument) {
    // A return of -2 means the request is not handled here and goes to the real ioctl on the
    // pseudo-terminal.
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(argument) = TIOCM_DTR | TIOCM_RTS;
        return 0;
    case TIOCMBIS:
    case TIOCMBIC:
        return 0;
    case TIOCGICOUNT:
        *static_cast<serial_icounter_struct*>(argument) = {};
        return 0;
    case TIOCMIWAIT: {
        ++modemWaitsAsked;
        if (!modemDriverWaits) {
            errno = ENOTTY;
            return -1;
        }
        // Counted out however the wait ends, a cancellation included.
        struct Waiting {
            Waiting() { ++modemWaits; }
            ~Waiting() { --modemWaits; }
        } waiting;
        char byte = 0;
        // When a signal interrupts the read, it fails and sets errno, which the ioctl caller then
        // sees with -1.
        return read(neverReady[0], &byte, 1) < 0 ? -1 : 0;
    }
    default:
        return -2;
    }
}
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

WaitingModemLines::WaitingModemLines(const std::string& path, bool driverWaits) {
    modemWaitsAsked = 0;
    modemDriverWaits = driverWaits;
    // The pipe is made once and kept for the process. If it can't be made, modemDevice is left
    // unset and every request goes to the kernel.
    if (neverReady[0] < 0 && pipe2(neverReady, O_CLOEXEC) != 0) return;
    struct stat s {};
    if (stat(path.c_str(), &s) == 0) modemDevice = s.st_rdev;
}

WaitingModemLines::~WaitingModemLines() {
    modemDevice = 0;
}

int WaitingModemLines::waiting() const {
    return modemWaits;
}

int WaitingModemLines::waitsAsked() const {
    return modemWaitsAsked;
}

// Visible to the libraries, whose calls then resolve here first.
extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    // The variadic mode argument is present only with O_CREAT or O_TMPFILE, so it is read only
    // then.
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (recording) recorded.opened.push_back(path);
    // openat with AT_FDCWD resolves a relative path as open does.
    return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // The third argument is taken as a pointer whatever the request, and it is passed on
    // unchanged.
    void* argument = va_arg(args, void*);
    va_end(args);
    // The request is recorded before the modem check, so requests answered here are counted too.
    if (recording) recorded.ioctls.push_back(request);
    if (isModemDevice(fd))
        if (const int answer = modemAnswer(request, argument); answer != -2) return answer;
    return int(syscall(SYS_ioctl, fd, request, argument));
}

__attribute__((visibility("default"))) int nanosleep(const timespec* duration, timespec* left) {
    if (recording) ++recorded.sleeps;
    return int(syscall(SYS_nanosleep, duration, left));
}
}
