// PORTINFO as the window shows it. The library describes a port in English,
// for programs and their logs; the window speaks French: the lines the
// library is known to write are put in French, the device and any other line
// shown as they are, so that a line a newer library adds still shows.
#pragma once

#include <QByteArray>
#include <QString>

// The description, its UTF-8 read as plain text (utf8PlainText), in French.
QString frenchPortInfo(const QByteArray& utf8);

// `text` as a tool tip shows it as it is: escaped rich text, its lines kept
// and never wrapped; empty for none.
QString plainToolTip(const QString& text);
