// The line breaks of the sending area. The box holds a break as one line
// feed, whatever made it; the line takes it as CR LF.
#pragma once

#include <QByteArray>
#include <QString>

// Typed or pasted text with each of its line ends (CR LF, a CR alone, a
// line or paragraph separator) as one line feed.
QString withLineFeedBreaks(const QString& text);
// Each line feed as CR LF. A CR just before a line feed is that line end's
// own: a received CR LF, shown in the reception area as its symbol and a
// break, goes out again as CR LF.
QByteArray withCrLfBreaks(QByteArrayView bytes);
