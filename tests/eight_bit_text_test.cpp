/*
 * Checks the Windows-1252 conversion between bytes and text: each of the 256 bytes maps to one
 * character and back, characters with no byte become "?", and the shown form gives carriage
 * return, NUL and DEL visible symbols that bytesOfShownText turns back into their bytes.
 */
#include "eight_bit_text.h"

#include <gtest/gtest.h>

namespace {

TEST(EightBitText, EveryByteGoesToOneCharacterAndBack) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = fromEightBit(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toEightBit(text), all);
}

TEST(EightBitText, FollowsWindows1252) {
    EXPECT_EQ(fromEightBit("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(fromEightBit("\xe9t\xe9"), QStringLiteral("été"));
    EXPECT_EQ(fromEightBit("\x9f"), QString(QChar(0x0178)));
    // The five bytes that Windows-1252 leaves undefined become the C1 character of the same
    // number, which keeps the round trip for all 256 bytes.
    for (char undefined : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'})
        EXPECT_EQ(fromEightBit(QByteArray(1, undefined)),
                  QString(QChar(char16_t(static_cast<unsigned char>(undefined)))));
    EXPECT_EQ(toEightBit(QStringLiteral("envoyé €")), QByteArray("envoy\xe9 \x80"));
}

TEST(EightBitText, CharactersWithNoByteBecomeQuestionMarks) {
    EXPECT_EQ(toEightBit(QStringLiteral("a\u0100b")), QByteArray("a?b"));
    EXPECT_EQ(toEightBit(QString::fromUtf8("\xF0\x9F\x98\x80")), QByteArray("?"))
        << "a character outside the basic plane is one character";
    // U+0085 has no byte, because byte 0x85 maps to another character.
    EXPECT_EQ(toEightBit(QString(QChar(0x85))), QByteArray("?"))
        << "a C1 code Windows-1252 maps elsewhere";
}

TEST(EightBitText, ShownCharactersMakeControlCodesVisible) {
    EXPECT_EQ(shownCharacterOfByte('\n'), QChar('\n'));
    EXPECT_EQ(shownCharacterOfByte('\t'), QChar('\t'));
    EXPECT_EQ(shownCharacterOfByte('\r'), QChar(0x240D));
    EXPECT_EQ(shownCharacterOfByte(0), QChar(0x2400));
    EXPECT_EQ(shownCharacterOfByte(0x7F), QChar(0x2421));
    EXPECT_EQ(shownCharacterOfByte('A'), QChar('A'));
    EXPECT_EQ(shownText(QByteArray("a\r\nb\xe9", 5)), QString::fromUtf8("a\u240D\nb\u00e9"));
}

TEST(EightBitText, ShownTextGoesBackToItsBytes) {
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte) {
        all.append(char(byte));
        const auto shown = QString(shownCharacterOfByte(static_cast<unsigned char>(byte)));
        // Each byte's shown character, taken alone, converts back to that single byte.
        EXPECT_EQ(bytesOfShownText(shown), QByteArray(1, char(byte))) << byte;
    }
    EXPECT_EQ(bytesOfShownText(shownText(all)), all) << "the symbols of the control codes";
    // Raw control characters also convert back, so text holding either form gives the same bytes.
    EXPECT_EQ(bytesOfShownText(fromEightBit(all)), all) << "the control codes themselves";
    EXPECT_EQ(bytesOfShownText(QString::fromUtf8("\u20AC\u0100\xF0\x9F\x98\x80")),
              QByteArray("\x80??"))
        << "the euro sign, and one \"?\" for each character Windows-1252 lacks";
}

} // namespace
