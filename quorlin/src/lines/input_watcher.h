// A thread that waits in the driver for a change of the input lines
// (TIOCMIWAIT) and reports each one as it happens, with the changes its
// driver counted (TIOCGICOUNT) beyond those it saw.
//
// Closing the device does not wake a thread waiting there: a signal does.
// The watcher uses one real-time signal, with a handler that does nothing and
// lets the wait end (no SA_RESTART). It installs that handler only where the
// signal's disposition is still the default, and leaves it installed; a
// program that handles or ignores that signal itself gets no watcher.
#pragma once

#include "lines/line.h"

#include <atomic>
#include <thread>

namespace quorlin {

class InputWatcher {
  public:
    InputWatcher(int fd, const std::atomic<LineEvents*>& events) : fd_(fd), events_(events) {}
    ~InputWatcher() { stop(); }
    InputWatcher(const InputWatcher&) = delete;
    InputWatcher& operator=(const InputWatcher&) = delete;

    // The signal that ends the wait.
    static int wakeSignal();
    // Starts watching unless it already does; false when it cannot (the
    // signal taken by the program, no thread). A driver that cannot wait
    // ends the thread at once.
    bool start();
    // Returns once the thread has ended.
    void stop();
    // True while the thread watches, from start to stop, unless the driver
    // could not wait.
    bool running() const { return thread_.joinable() && !ended_; }

  private:
    void run();

    int fd_;
    const std::atomic<LineEvents*>& events_;
    std::atomic<bool> stopping_{false}, ended_{false};
    std::thread thread_;
};

} // namespace quorlin
