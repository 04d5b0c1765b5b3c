// A tool tip as the user gets it by resting the mouse on a widget.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QWidget>

// The text the tip shows: rich text as rendered, plain text as it is.
inline QString toolTipShownBy(QWidget* widget) {
    const QPoint inside(2, 2);
    QHelpEvent event(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}
