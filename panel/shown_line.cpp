#include "shown_line.h"

#include "eight_bit_text.h"
#include "number_text.h"

QString shownLine(const QByteArray& line) {
    if (line.size() <= shownLineLimit) return fromEightBit(line);
    return fromEightBit(QByteArray::fromRawData(line.constData(), shownLineLimit)) +
           QStringLiteral(" \u2026 [ligne de ") + numberText(int64_t(line.size())) +
           QStringLiteral(" octets, suite non affichée]");
}
