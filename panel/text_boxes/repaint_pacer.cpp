/*
 * Lets an UpdateRequest reach the window once a frame has passed since the last; sooner ones are
 * swallowed, and a single-shot timer posts a fresh request at low priority when the frame ends.
 */
#include "repaint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

// 60 Hz gives 16 ms; no screen or a rate of 0 counts as 60.
int displayFrameMs(const QWidget* window) {
    const qreal rate = window->screen() ? window->screen()->refreshRate() : 60.0;
    return std::max(1, int(1000 / (rate > 0 ? rate : 60.0)));
}

RepaintPacer::RepaintPacer(QWidget* window) : QObject(window), window_(window) {
    deferred_.setSingleShot(true);
    connect(&deferred_, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest) return false;
    const int frame = displayFrameMs(window_);
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= frame) {
        sinceRepaint_.start();
        return false;
    }
    // Too soon: the window repaints all that changed meanwhile in one go
    // when the frame is over.
    if (!deferred_.isActive()) deferred_.start(int(frame - sinceRepaint_.elapsed()));
    return true;
}
