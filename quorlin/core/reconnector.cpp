#include "reconnector.h"

#include "library_thread.h"

#include <chrono>
#include <new>

namespace quorlin {

namespace {
constexpr int attemptPeriodMs = 100;
// The routines hold the port lock for a short while at a time; the thread
// asks again this often, so that stop() never waits on it.
constexpr int lockRetryMs = 2;
} // namespace

void Reconnector::start(std::function<bool(Reconnector&)> attempt) {
    const std::lock_guard<std::mutex> hold(control_);
    end();
    thread_ = startLibraryThread([this, attempt = std::move(attempt)] {
        while (pause(attemptPeriodMs) && !attempt(*this)) {
        }
    });
}

void Reconnector::stop() {
    const std::lock_guard<std::mutex> hold(control_);
    end();
}

void Reconnector::end() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> sleeping(sleep_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    stopping_ = false;
}

void Reconnector::abandon() {
    forgetLibraryThread(thread_);
    new (&control_) std::mutex;
    new (&sleep_) std::mutex;
    new (&wake_) std::condition_variable;
    stopping_ = false;
}

bool Reconnector::pause(int ms) {
    std::unique_lock<std::mutex> sleeping(sleep_);
    return !wake_.wait_for(sleeping, std::chrono::milliseconds(ms),
                           [this] { return stopping_.load(); });
}

bool Reconnector::lockUnlessStopped(PortLock& lock) {
    while (!lock.try_lock())
        if (!pause(lockRetryMs)) return false;
    if (!stopping_) return true;
    lock.unlock();
    return false;
}

} // namespace quorlin
