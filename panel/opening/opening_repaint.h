// The window while OPENCOM waits on a network server, which may take
// seconds: the library calls run() on the window's thread every few tens of
// milliseconds of the wait, and the window repaints there and answers the
// window manager's ping (_NET_WM_PING), so that it is neither blank nor shown
// as not responding. Nothing else of the window may run meanwhile: no handler
// and no other library call, so that the calls and their order stay those of
// one thread that waits.
//
// run() processes pending events once, with
// - user input excluded: keys, mouse and the window's closing stay queued by
//   Qt and are delivered, in order, after OPENCOM has returned;
// - socket notifiers excluded: Timer1 and Timer2 tick from a timerfd read by
//   a notifier, so they do not tick (periods missed give one tick later);
// - timers excluded: Timer3, the tool tips' and the receiver's timers wait;
// - a change of the window's size held back: it would lay the window out
//   and run its resize handler, so it is delivered again once timers run.
// What still runs: the window system's other events (exposure, which
// repaints; the ping, answered by the platform as it reads it; focus and
// activation) and posted events, which in this window are only repaint
// requests (updates, the scroll bars' queued check of their picture), since
// nothing of the window posts to its handlers. The platform's own event
// filtering could not be narrower than this without reading the X
// connection ourselves.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class OpeningRepaint final : public QObject {
  public:
    explicit OpeningRepaint(QObject* parent);

    void run();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void resizeAgain();

    std::vector<QPointer<QWidget>> resized_;
    QTimer resizeAgain_;
};
