// What TextEnvoi shows of a line from a file being sent. The box lays its
// whole text out again on every change, at a cost that grows faster than the
// text (a megabyte took seconds), so a line longer than shownLineLimit bytes
// shows its first shownLineLimit bytes and then a mark that gives the line's
// length and says the rest is not shown. The line itself goes out whole.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr qsizetype shownLineLimit = 4096;

QString shownLine(const QByteArray& line);
