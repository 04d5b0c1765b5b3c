#include "periodic_tick.h"

#include "steady_clock.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Every tick falls on the monotonic clock's grid of its period, so that two
// ticks of the same period wake the window once, not twice.
void arm(int fd, int intervalMs) {
    itimerspec setting{};
    if (intervalMs > 0) {
        const int64_t periodNs = int64_t(intervalMs) * 1000000;
        const int64_t first = steady::nowNs() / periodNs * periodNs + periodNs;
        setting.it_interval = {time_t(periodNs / 1000000000), long(periodNs % 1000000000)};
        setting.it_value = {time_t(first / 1000000000), long(first % 1000000000)};
    }
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &setting, nullptr);
}

} // namespace

PeriodicTick::PeriodicTick(int intervalMs, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs),
      timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (timerFd_ < 0) qFatal("timerfd_create: %s", std::strerror(errno));
    expiry_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    expiry_->setEnabled(false);
    connect(expiry_, &QSocketNotifier::activated, this, &PeriodicTick::takeExpiries);
}

PeriodicTick::~PeriodicTick() {
    delete expiry_;
    close(timerFd_);
}

void PeriodicTick::start() {
    arm(timerFd_, intervalMs_);
    expiry_->setEnabled(true);
    active_ = true;
}

void PeriodicTick::stop() {
    arm(timerFd_, 0);
    expiry_->setEnabled(false);
    active_ = false;
}

void PeriodicTick::takeExpiries() {
    // One read takes every period that fell due since the last one.
    uint64_t expiries = 0;
    if (read(timerFd_, &expiries, sizeof expiries) != sizeof expiries) return;
    if (active_) emit timeout();
}
