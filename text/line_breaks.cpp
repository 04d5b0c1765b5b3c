#include "line_breaks.h"

#include <QRegularExpression>
#include <algorithm>

QString withLineFeedBreaks(const QString& text) {
    // Most text has only line feeds: looked for first, as a scan is quicker
    // than the expression.
    const auto otherEnd = [](QChar c) {
        return c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.begin(), text.end(), otherEnd)) return text;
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
