#include "leading_number.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    double value;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }
};

class LeadingNumber : public testing::TestWithParam<Case> {};

TEST_P(LeadingNumber, ReadsTheNumberTheTextBeginsWith) {
    EXPECT_EQ(leadingNumberValue(QString::fromUtf8(GetParam().text)), GetParam().value)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Text, LeadingNumber,
    testing::Values(
        // Decimal, with "." whatever the locale, and E or D exponents.
        Case{"", 0}, Case{"XON/XOFF", 0}, Case{"17", 17}, Case{"-5", -5}, Case{"+5", 5},
        Case{"1.5", 1.5}, Case{"2.5", 2.5}, Case{".5", 0.5}, Case{".", 0}, Case{"-", 0},
        Case{"1,5", 1}, Case{"1E3", 1000}, Case{"1e3", 1000}, Case{"1D2", 100}, Case{"1d-2", 0.01},
        Case{"1E", 1}, Case{"1E+", 1}, Case{"2.5E1x", 25}, Case{"1E6", 1e6},
        // Blanks, tabs and line feeds anywhere; stop at the first misfit.
        Case{" 7abc", 7}, Case{"  1 2\t3\n4", 1234}, Case{"- 5", -5}, Case{"12-3", 12},
        // "&H": 16-bit up to four digits, 32-bit from five, "&" behind: 32-bit.
        Case{"&HFF", 255}, Case{"&hff", 255}, Case{"&HFFFF", -1}, Case{"&HFFFF&", 65535},
        Case{"&H7FFF", 32767}, Case{"&H8000", -32768}, Case{"&H0FFFF", 65535},
        Case{"&HFFFFFFFF", -1}, Case{"&HFFFFFFFF&", -1}, Case{"&H80000000", -2147483648.0},
        Case{"&H1FFFFFFFF", -1}, Case{"&H", 0}, Case{"&H&", 0}, Case{"& H 1 1 &", 17},
        Case{"&HFFG", 255}, Case{"-&HFF", -255},
        // "&O": 16-bit up to 177777, 32-bit beyond or with "&".
        Case{"&O17", 15}, Case{"&o177777", -1}, Case{"&O177777&", 65535}, Case{"&O200000", 65536},
        Case{"&O78", 7}, Case{"&X12", 0}));

TEST(LeadingNumber, HugeExponentsGiveInfinityNotAnError) {
    EXPECT_TRUE(std::isinf(leadingNumberValue(QStringLiteral("1E999"))));
    EXPECT_EQ(leadingNumberValue(QStringLiteral("1E-999")), 0);
}

} // namespace
