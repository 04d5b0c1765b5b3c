/*
 * Reads the digits as an "&H…&" literal and gives that number back as decimal text.
 */
#include "conversion_hexa.h"

#include "leading_number.h"
#include "number_text.h"

QString conversion_hexa(const QString& hexDigits) {
    return numberText(leadingNumberValue(QStringLiteral("&H") + hexDigits + QStringLiteral("&")));
}
