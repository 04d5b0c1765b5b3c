// A periodic tick from a kernel timer (timerfd on the monotonic clock).
// It keeps its period whatever the handlers take; periods that fell due
// while the window was busy give one tick, not a burst; and it goes on
// ticking while one of its own handlers runs a nested event loop (a message
// box, the file dialog, a file sending), which a QTimer does not.
//
// Running ticks of the same period share one kernel timer on the clock's
// grid of that period: they wake the window once together, with one read,
// and tick in the order they were started. They start only on the
// application's thread, whose event loop owns the grids.
#pragma once

#include <QObject>
#include <QPointer>

class TickGrid;

class PeriodicTick : public QObject {
    Q_OBJECT

  public:
    PeriodicTick(int intervalMs, QObject* parent);
    ~PeriodicTick() override;

    int interval() const { return intervalMs_; }
    bool isActive() const;
    void start();
    void stop();

  signals:
    void timeout();

  private:
    int intervalMs_;
    QPointer<TickGrid> grid_; // while running; gone with the application
};
