/*
 * Checks that conversion_hexa gives the signed decimal text of hexadecimal digits read as a 32-bit
 * value, and that it leaves its argument unchanged.
 */
#include "conversion_hexa.h"

#include <gtest/gtest.h>

namespace {

TEST(ConversionHexa, GivesTheDecimalTextOfA32BitValue) {
    // Eight F digits read as signed 32 bits give -1, an empty string gives 0, and "1G" gives 1.
    const std::pair<const char*, const char*> cases[] = {
        {"11", "17"}, {"13", "19"}, {"FF", "255"}, {"FFFF", "65535"},          {"FFFFFFFF", "-1"},
        {"", "0"},    {"1G", "1"},  {"ff", "255"}, {"7FFFFFFF", "2147483647"},
    };
    for (const auto& [digits, decimal] : cases)
        EXPECT_EQ(conversion_hexa(QString::fromLatin1(digits)), QString::fromLatin1(decimal))
            << digits;
}

TEST(ConversionHexa, LeavesItsArgumentAlone) {
    const QString digits = QStringLiteral("11");
    conversion_hexa(digits);
    EXPECT_EQ(digits, QStringLiteral("11"));
}

} // namespace
