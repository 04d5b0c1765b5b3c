// A thread that waits in the driver for a change of the input lines
// (TIOCMIWAIT) and reports each one as it happens, with the changes its
// driver counted (TIOCGICOUNT) beyond those it saw.
//
// The driver's wait compares with what it finds on entry, so a change that
// comes after the thread's last look and before that entry wakes nothing.
// The thread looks again 1 ms after each change it reports, until a look
// finds nothing new: a change that follows another within that millisecond
// is reported at most about 1 ms late. Only one that falls in the few
// microseconds between that last look and the next wait shows with the next
// change (as seen, or counted missed, by the driver's counts), and the record
// keeps the old state until then.
//
// Closing the device does not wake a thread waiting there, and no signal of
// the program's can be made to: dispositions are the whole process's, and a
// handler installed with SA_RESTART restarts the wait. The thread is cancelled
// instead, with asynchronous cancellation allowed only during the wait itself;
// the C library's cancellation signal cannot be blocked, ignored or handled by
// the program.
#pragma once

#include "lines/line.h"

#include <atomic>
#include <linux/serial.h>
#include <thread>

namespace quorlin {

class InputWatcher {
  public:
    InputWatcher(int fd, const std::atomic<LineEvents*>& events) : fd_(fd), events_(events) {}
    ~InputWatcher() { stop(); }
    InputWatcher(const InputWatcher&) = delete;
    InputWatcher& operator=(const InputWatcher&) = delete;

    // Starts watching unless it already does; false when no thread can be
    // had. A driver that cannot wait ends the thread at once.
    bool start();
    // Returns once the thread has ended.
    void stop();
    // True while the thread watches, from start to stop, unless the driver
    // could not wait.
    bool running() const { return thread_.joinable() && !ended_; }
    // For a child of fork, where the thread does not exist: forgets it
    // without waiting for it.
    void abandon();

  private:
    void run();
    bool look(int& bits, serial_icounter_struct& counts, bool& changed);

    int fd_;
    const std::atomic<LineEvents*>& events_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

} // namespace quorlin
