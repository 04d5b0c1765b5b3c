#include "opening_repaint.h"

#include <QCoreApplication>
#include <QResizeEvent>

OpeningRepaint::OpeningRepaint(QObject* parent) : QObject(parent) {
    resizeAgain_.setSingleShot(true);
    resizeAgain_.setInterval(0);
    connect(&resizeAgain_, &QTimer::timeout, this, &OpeningRepaint::resizeAgain);
}

void OpeningRepaint::run() {
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool OpeningRepaint::eventFilter(QObject* watched, QEvent* event) {
    // The GLib event dispatcher polls socket notifiers whatever the flags
    // say. Their descriptors stay readable, so each fires again later.
    if (event->type() == QEvent::SockAct) return true;
    if (event->type() != QEvent::Resize || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    resized_.emplace_back(widget);
    // Fires only where timers run again: after OPENCOM, in the event loop
    // or in a message box.
    resizeAgain_.start();
    return true;
}

void OpeningRepaint::resizeAgain() {
    for (const QPointer<QWidget>& widget : std::exchange(resized_, {})) {
        if (!widget) continue;
        QResizeEvent event(widget->size(), widget->size());
        QCoreApplication::sendEvent(widget, &event);
    }
}
