// The library thread that waits for a lost port's device to come back.
#pragma once

#include "port_lock.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorlin {

class Reconnector {
  public:
    ~Reconnector() { stop(); }

    // Calls `attempt` every tenth of a second until it returns true or stop()
    // is called; a thread already there is ended first.
    void start(std::function<bool(Reconnector&)> attempt);
    // Ends the attempts and waits for the thread, which never waits for the
    // port lock: either may be called under it.
    void stop();
    // In a child of fork, where the thread is not.
    void abandon();

    bool stopping() const { return stopping_; }
    // For the attempt: takes `lock` once it is free, or gives up (false) as
    // soon as stop() is called.
    bool lockUnlessStopped(PortLock& lock);

  private:
    void end();
    // Sleeps up to `ms`; false when stop() was called.
    bool pause(int ms);

    std::mutex control_; // start() against stop()
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex sleep_;
    std::condition_variable wake_;
};

} // namespace quorlin
