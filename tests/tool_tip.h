// A tool tip as the user gets it by resting the mouse on a widget.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QWidget>

inline QString toolTipShownBy(QWidget* widget) {
    const QPoint inside(2, 2);
    QHelpEvent event(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
    return widget->toolTip();
}
