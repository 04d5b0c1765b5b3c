#include "periodic_tick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QEvent::Type tickEvent = QEvent::Type(QEvent::registerEventType());

void arm(int fd, int intervalMs) {
    const timespec period{intervalMs / 1000, long(intervalMs % 1000) * 1000000L};
    const itimerspec setting{period, period};
    timerfd_settime(fd, 0, &setting, nullptr);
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
    // The tick itself runs from a posted event: the event loop does not
    // deliver a socket notifier again while one of its handlers runs, but it
    // does deliver posted events in nested loops. One posted tick at a time.
    if (tickPosted_) return;
    tickPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(tickEvent));
}

bool PeriodicTick::event(QEvent* event) {
    if (event->type() != tickEvent) return QObject::event(event);
    tickPosted_ = false;
    if (active_) emit timeout();
    return true;
}
