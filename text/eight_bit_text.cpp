#include "eight_bit_text.h"

#include <array>

namespace {

// 0x80..0x9F; the undefined bytes keep their own code point.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int byteOfCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (size_t i = 0; i < windows1252High.size(); ++i)
        if (windows1252High[i] == c) return int(0x80 + i);
    return -1;
}

int byteOfShownCharacter(char32_t c) {
    if (c >= 0x2400 && c < 0x2420) return int(c - 0x2400);
    switch (c) {
    case 0x2421:
        return 0x7F;
    case 0x2338:
        return 0x81;
    case 0x2339:
        return 0x8D;
    case 0x233A:
        return 0x8F;
    case 0x233B:
        return 0x90;
    case 0x233C:
        return 0x9D;
    case 0x237D:
        return 0xA0;
    case 0x2E1A:
        return 0xAD;
    default:
        return byteOfCodePoint(c);
    }
}

// Each character's byte, "?" for one with none; a character outside the
// basic plane is one character. Read in place: a pasted megabyte would
// otherwise take four more as code points.
QByteArray bytesOf(const QString& text, int (*byteOf)(char32_t)) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* in = text.constData();
    const QChar* end = in + text.size();
    while (in < end) {
        char32_t c = in->unicode();
        if (in->isHighSurrogate() && in + 1 < end && in[1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(in[0], in[1]);
            ++in;
        }
        ++in;
        const int b = byteOf(c);
        *out++ = b < 0 ? '?' : char(b);
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace

QChar characterOfByte(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? QChar(windows1252High[byte - 0x80]) : QChar(byte);
}

QString fromEightBit(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char b : bytes) *out++ = characterOfByte(static_cast<unsigned char>(b));
    return text;
}

QByteArray toEightBit(const QString& text) {
    return bytesOf(text, byteOfCodePoint);
}

QChar shownCharacterOfByte(unsigned char byte) {
    if (byte == '\n' || byte == '\t') return QChar(byte);
    if (byte < 0x20) return QChar(char16_t(0x2400 + byte));
    switch (byte) {
    case 0x7F:
        return QChar(char16_t(0x2421)); // the symbol for delete
    // The bytes with no character of their own: boxed symbols, one each.
    case 0x81:
        return QChar(char16_t(0x2338));
    case 0x8D:
        return QChar(char16_t(0x2339));
    case 0x8F:
        return QChar(char16_t(0x233A));
    case 0x90:
        return QChar(char16_t(0x233B));
    case 0x9D:
        return QChar(char16_t(0x233C));
    // A no-break space would look like a space, and a soft hyphen shows
    // nothing at all.
    case 0xA0:
        return QChar(char16_t(0x237D));
    case 0xAD:
        return QChar(char16_t(0x2E1A));
    default:
        return characterOfByte(byte);
    }
}

QString shownText(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char b : bytes) *out++ = shownCharacterOfByte(static_cast<unsigned char>(b));
    return text;
}

QByteArray bytesOfShownText(const QString& text) {
    return bytesOf(text, byteOfShownCharacter);
}
