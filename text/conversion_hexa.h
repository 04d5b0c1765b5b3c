#pragma once

#include <QString>

// The decimal number text of a hexadecimal text read as 32-bit two's
// complement: "11" gives "17", "FFFF" gives "65535", "" gives "0".
QString conversion_hexa(const QString& hexDigits);
