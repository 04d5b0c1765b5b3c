// 8-bit text: Windows-1252, with the five bytes that code page leaves
// undefined (81, 8D, 8F, 90, 9D) standing for the same code points, so that
// every byte 0..255 goes to one character and back.
#pragma once

#include <QByteArray>
#include <QString>

QChar characterOfByte(unsigned char byte);
QString fromEightBit(const QByteArray& bytes);
// A character with no byte becomes "?".
QByteArray toEightBit(const QString& text);

// How a received byte's character is shown, so that each byte stays one
// character that can be seen and told from the others: control codes other
// than line feed and tab as their symbols (U+2400...), the five bytes with no
// character as boxed symbols (U+2338...), the no-break space as U+237D and
// the soft hyphen as U+2E1A. The panel's font falls back to one that has them.
QChar shownCharacterOfByte(unsigned char byte);
QString shownText(const QByteArray& bytes);
// The byte a character of the reception area stands for: the byte whose
// shown character or Windows-1252 character it is; "?" for any other.
QByteArray bytesOfShownText(const QString& text);
