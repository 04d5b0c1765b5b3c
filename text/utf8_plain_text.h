// UTF-8 text from outside (a device's product string, a path) as a person
// may read it: each valid character as itself, every byte of an invalid
// sequence as \xHH, and control and format characters other than line feed,
// which could hide or reorder what follows, as \xHH (C0, DEL and C1) or \uHHHH.
#pragma once

#include <QByteArray>
#include <QString>

QString utf8PlainText(const QByteArray& utf8);
