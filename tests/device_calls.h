// What the library asks of the kernel, seen by standing in for open(),
// ioctl() and nanosleep() in the test program (the library's calls resolve to
// these first); and a device with modem lines made of a pseudo-terminal.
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

// While it lives, the device at `path` (a pseudo-terminal) answers as a UART
// whose input lines never change: the modem-line and count requests succeed,
// and TIOCMIWAIT waits as a driver's wait does, for ever unless a signal ends
// it (a handler's SA_RESTART restarts it, an ignored signal does not end it).
// With `driverWaits` false it is a driver that has no such wait, as some USB
// adapters' drivers: TIOCMIWAIT fails at once.
class WaitingModemLines {
  public:
    explicit WaitingModemLines(const std::string& path, bool driverWaits = true);
    ~WaitingModemLines();
    WaitingModemLines(const WaitingModemLines&) = delete;
    WaitingModemLines& operator=(const WaitingModemLines&) = delete;

    // Threads waiting in TIOCMIWAIT now.
    int waiting() const;
    // TIOCMIWAIT requests so far.
    int waitsAsked() const;
};
