/*
 * Turns UTF-8 bytes into readable text. At each position utf8PlainText asks validSequenceLength
 * whether a well-formed sequence starts there. If none does, it escapes that one byte as \xHH and
 * goes on at the next byte. Otherwise it decodes the sequence and sends each code point through
 * visible, which escapes control, format and separator characters.
 */
#include "utf8_plain_text.h"

#include <QList>

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when there is none:
// overlong forms, surrogates and code points past U+10FFFF included.
int validSequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return uchar(bytes[at + i]); };
    const uchar lead = byte(0);
    if (lead < 0x80) return 1;
    int length = 0;
    char32_t least = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    // 0x7f >> length keeps the payload bits of the lead byte: for length 3 that is 0x0f, the low
    // four bits of 1110xxxx.
    char32_t code = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // An overlong form decodes below the least value for its length: C0 80 gives 0, which is under
    // 0x80, so it is rejected.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

QString escaped(const char* form, unsigned value, int digits) {
    return QLatin1String(form) + QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

QString visible(char32_t code) {
    if (code == '\n') return QStringLiteral("\n");
    // C0 controls, DEL and C1 controls become two hex digits: a tab shows as \x09.
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) return escaped("\\x", code, 2);
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        // Padded to at least four hex digits; larger code points keep all their digits.
        return escaped("\\u", code, 4);
    default:
        return QString::fromUcs4(&code, 1);
    }
}

} // namespace

QString utf8PlainText(const QByteArray& utf8) {
    QString text;
    for (qsizetype at = 0; at < utf8.size();) {
        const int length = validSequenceLength(utf8, at);
        if (length == 0) {
            text += escaped("\\x", uchar(utf8[at]), 2);
            ++at;
            continue;
        }
        for (const char32_t code : QString::fromUtf8(utf8.constData() + at, length).toUcs4())
            text += visible(code);
        at += length;
    }
    return text;
}
