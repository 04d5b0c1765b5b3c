/*
 * Tests numberText. Integers come out as bare digits with no group separator under any locale.
 * Doubles have at most fifteen significant digits, no trailing zeros, no negative zero, and the
 * default locale's decimal separator. TearDown restores the C locale so a French default does not
 * reach later tests.
 */
#include "number_text.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class NumberText : public testing::Test {
  protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(NumberText, IntegersAreBareDigits) {
    EXPECT_EQ(numberText(int64_t(0)), "0");
    EXPECT_EQ(numberText(int64_t(-32768)), "-32768");
    EXPECT_EQ(numberText(int64_t(2147483647)), "2147483647");
}

TEST_F(NumberText, FloatsHaveFifteenDigitsAtMostAndNoTrailingZeros) {
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(numberText(1.5), "1.5");
    EXPECT_EQ(numberText(1000.0), "1000");
    EXPECT_EQ(numberText(-0.0), "0");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberText(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(numberText(123456.789012), "123456.789012");
}

TEST_F(NumberText, FloatsUseTheLocalesSeparator) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(numberText(1.5), "1,5");
    EXPECT_EQ(numberText(2.0), "2");
    EXPECT_EQ(numberText(int64_t(1000)), "1000") << "integers take no group separator";
}

} // namespace
