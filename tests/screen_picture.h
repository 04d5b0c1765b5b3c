// What the X server shows of a widget, against the picture it should show.
#pragma once

#include "event_wait.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

// Whether the screen shows `expected` at `widget`'s top left within 2 s of
// events; if not, both pictures are left in the temporary folder as
// "NAME-shown.png" and "NAME-expected.png".
inline bool showsOnScreen(const QWidget* widget, const QImage& expected, const QString& name) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    QImage onScreen;
    const bool same = runEventsUntil(
        [&] {
            onScreen = QGuiApplication::primaryScreen()
                           ->grabWindow(0, at.x(), at.y(), expected.width(), expected.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
            return onScreen == expected;
        },
        2000);
    if (!same) {
        onScreen.save(QDir::temp().filePath(name + QStringLiteral("-shown.png")));
        expected.save(QDir::temp().filePath(name + QStringLiteral("-expected.png")));
    }
    return same;
}
