// What would hide part of a widget laid by hand among its siblings.
#pragma once

#include <QStringList>
#include <QWidget>

// The class names of the visible siblings that overlap `widget`.
inline QStringList overlappingSiblings(const QWidget* widget) {
    QStringList found;
    for (const QWidget* other :
         widget->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (other != widget && other->isVisible() &&
            other->geometry().intersects(widget->geometry()))
            found << QString::fromLatin1(other->metaObject()->className());
    return found;
}
