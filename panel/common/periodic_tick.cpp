#include "periodic_tick.h"

#include "steady_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QVarLengthArray>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <sys/timerfd.h>
#include <unistd.h>

// One kernel timer for every running tick of one period.
class TickGrid : public QObject {
  public:
    TickGrid(int intervalMs, QObject* parent)
        : QObject(parent), intervalMs_(intervalMs),
          timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (timerFd_ < 0) qFatal("timerfd_create: %s", std::strerror(errno));
        expiry_ = new ExpiryNotifier(*this);
        expiry_->setEnabled(false);
    }
    ~TickGrid() override {
        delete expiry_;
        close(timerFd_);
    }

    // The grids go with the application, like every other object of the
    // event loop.
    static TickGrid& of(int intervalMs) {
        static std::map<int, QPointer<TickGrid>> grids;
        QPointer<TickGrid>& grid = grids[intervalMs];
        if (!grid) grid = new TickGrid(intervalMs, QCoreApplication::instance());
        return *grid;
    }

    void join(PeriodicTick* tick) {
        if (ticks_.contains(tick)) return;
        ticks_.append(tick);
        if (ticks_.size() == 1) arm(intervalMs_);
    }

    void leave(PeriodicTick* tick) {
        ticks_.removeAll(tick);
        if (ticks_.isEmpty()) arm(0);
    }

  private:
    // The timer's notifier takes the expiries in its own event, a thousand
    // times a second: its two `activated` signals were a third of the
    // event's way from the loop to the tick.
    class ExpiryNotifier : public QSocketNotifier {
      public:
        explicit ExpiryNotifier(TickGrid& grid)
            : QSocketNotifier(grid.timerFd_, QSocketNotifier::Read, &grid), grid_(grid) {}

      protected:
        bool event(QEvent* event) override {
            if (event->type() != QEvent::SockAct) return QSocketNotifier::event(event);
            grid_.takeExpiries();
            return true;
        }

      private:
        TickGrid& grid_;
    };

    // On the grid of the period, so that a tick started later falls on the
    // same wake-ups as the running ones.
    void arm(int intervalMs) {
        itimerspec setting{};
        if (intervalMs > 0) {
            const int64_t periodNs = int64_t(intervalMs) * 1000000;
            const int64_t first = steady::nowNs() / periodNs * periodNs + periodNs;
            setting.it_interval = {time_t(periodNs / 1000000000), long(periodNs % 1000000000)};
            setting.it_value = {time_t(first / 1000000000), long(first % 1000000000)};
        }
        timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &setting, nullptr);
        expiry_->setEnabled(intervalMs > 0);
    }

    void takeExpiries() {
        // One read takes every period that fell due since the last one.
        uint64_t expiries = 0;
        if (read(timerFd_, &expiries, sizeof expiries) != sizeof expiries) return;
        // A handler may stop, start or delete ticks, or run a nested loop in
        // which this grid ticks again. The copy stays on the stack: no heap
        // at every wake-up.
        const QVarLengthArray<QPointer<PeriodicTick>, 4> due(ticks_.cbegin(), ticks_.cend());
        for (const QPointer<PeriodicTick>& tick : due)
            if (tick && tick->isActive()) emit tick->timeout();
    }

    const int intervalMs_;
    const int timerFd_;
    QSocketNotifier* expiry_;
    QList<PeriodicTick*> ticks_;
};

PeriodicTick::PeriodicTick(int intervalMs, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs) {}

PeriodicTick::~PeriodicTick() {
    stop();
}

// A tick whose application is gone has no grid left to tick it.
bool PeriodicTick::isActive() const {
    return !grid_.isNull();
}

void PeriodicTick::start() {
    // The grids belong to the application's event loop; a tick started
    // elsewhere would never fire, or fire on the wrong thread.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        qWarning("PeriodicTick: started outside the application's thread; not started");
        return;
    }
    grid_ = &TickGrid::of(intervalMs_);
    grid_->join(this);
}

void PeriodicTick::stop() {
    if (grid_) grid_->leave(this);
    grid_ = nullptr;
}
