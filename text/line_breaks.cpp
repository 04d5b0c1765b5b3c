#include "line_breaks.h"

#include <QRegularExpression>

QString withLineFeedBreaks(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n?|\u2028|\u2029"));
    QString breaks = text;
    return breaks.replace(lineEnd, QStringLiteral("\n"));
}

QByteArray withCrLfBreaks(QByteArrayView bytes) {
    QByteArray sent;
    sent.reserve(bytes.size() + bytes.count('\n'));
    char previous = 0;
    for (char byte : bytes) {
        if (byte == '\n' && previous != '\r') sent += '\r';
        sent += byte;
        previous = byte;
    }
    return sent;
}
