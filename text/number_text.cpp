/*
 * Formats integers plainly, and doubles with 15 significant digits and the locale's own decimal
 * separator.
 */
#include "number_text.h"

#include <QLocale>

QString numberText(int64_t value) {
    return QString::number(value);
}

QString numberText(double value) {
    if (value == 0) return QStringLiteral("0"); // also -0
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}
