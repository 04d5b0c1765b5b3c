/*
 * Reads the value of the number a text begins with. A Reader steps through the text and skips
 * blanks, tabs and line feeds after every character it takes, so the parsing functions only see
 * significant characters. leadingNumberValue reads an optional sign, then sends "&H" and "&O"
 * texts to radixNumber and all others to decimalNumber. decimalNumber gathers the accepted
 * characters into a string that strtod_l reads in the C locale. The Reader keeps a reference to
 * the caller's text, so that text must outlive it.
 */
#include "leading_number.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// Walks the text with blanks, tabs and line feeds left out.
class Reader {
  public:
    // Blanks are skipped here as well, so the first peek already sees a significant character.
    explicit Reader(const QString& text) : text_(text) { skipBlanks(); }
    QChar peek() const { return at_ < text_.size() ? text_[at_] : QChar(); }
    // With b left at 0 only `a` matches; otherwise either of the two does. Blanks after a taken
    // character are skipped at once, so "& H" reads like "&H".
    bool take(char a, char b = 0) {
        const QChar c = peek();
        if (c.isNull() || (c != QLatin1Char(a) && (b == 0 || c != QLatin1Char(b)))) return false;
        ++at_;
        skipBlanks();
        return true;
    }
    // Gives -1 without moving for a non-digit or for a digit too large for the base, so '8' ends
    // an octal run and leaves the reader on it.
    int takeDigit(int base) {
        const int value = digitValue(peek());
        if (value < 0 || value >= base) return -1;
        ++at_;
        skipBlanks();
        return value;
    }

  private:
    // Letters count in either case. The caller compares the result with the base.
    static int digitValue(QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    }
    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == QLatin1Char(' ') || text_[at_] == QLatin1Char('\t') ||
                text_[at_] == QLatin1Char('\n')))
            ++at_;
    }
    const QString& text_;
    qsizetype at_ = 0;
};

// Reads the low 16 or 32 bits as signed: 0xFFFF gives -1 when sixteen is set, and 65535 through
// the 32-bit path.
double twosComplement(uint64_t bits, bool sixteen) {
    return sixteen ? double(int16_t(uint16_t(bits))) : double(int32_t(uint32_t(bits)));
}

// After "&H" or "&O".
double radixNumber(Reader& in, int base) {
    uint64_t value = 0;
    int digits = 0;
    // The mask keeps the value to 32 bits, so only the last eight hex digits count: "&H123456789"
    // gives 0x23456789.
    for (int d; (d = in.takeDigit(base)) >= 0; ++digits)
        value = (value * uint64_t(base) + uint64_t(d)) & 0xFFFFFFFFu;
    const bool wide = in.take('&');
    // Hex width depends on how many digits were given, octal width on the value. "&HFFFF" gives
    // -1, but "&H0FFFF" (five digits) gives 65535. Octal 177777 gives -1, and 200000 gives 65536.
    const bool sixteen = base == 16 ? digits <= 4 : value <= 0xFFFF;
    return twosComplement(value, sixteen && !wide);
}

// `accepted` may already hold "-". Digits go in without the skipped blanks, so "1 2.5" becomes
// "12.5".
double decimalNumber(Reader& in, std::string& accepted) {
    bool anyDigit = false;
    const auto digitsInto = [&] {
        for (int d; (d = in.takeDigit(10)) >= 0; anyDigit = true) accepted += char('0' + d);
    };
    digitsInto();
    if (in.take('.')) {
        accepted += '.';
        digitsInto();
    }
    // A lone sign or "." has no digit and gives 0, with no sign.
    if (!anyDigit) return 0;
    const QChar e = in.peek();
    if (e == QLatin1Char('E') || e == QLatin1Char('e') || e == QLatin1Char('D') ||
        e == QLatin1Char('d')) {
        // The exponent is built apart and added only if it has a digit, so "1E" and "1E+" both
        // read as 1.
        in.take(char(e.unicode()));
        std::string exponent = "e";
        if (in.take('+'))
            exponent += '+';
        else if (in.take('-'))
            exponent += '-';
        bool expDigit = false;
        for (int d; (d = in.takeDigit(10)) >= 0; expDigit = true) exponent += char('0' + d);
        if (expDigit) accepted += exponent;
    }
    // The separator is "." whatever the user's locale says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // The C locale makes strtod_l read "." as the separator. A "D" exponent has already been
    // written as "e".
    return strtod_l(accepted.c_str(), nullptr, cLocale);
}

} // namespace

// A "-" is kept in the text for a decimal number and applied by multiplying for a radix number; a
// "+" is only skipped.
double leadingNumberValue(const QString& text) {
    Reader in(text);
    std::string accepted;
    double sign = 1;
    if (in.take('-')) {
        sign = -1;
        accepted = "-";
    } else {
        in.take('+');
    }
    if (in.take('&')) {
        if (in.take('H', 'h')) return sign * radixNumber(in, 16);
        if (in.take('O', 'o')) return sign * radixNumber(in, 8);
        // A "&" followed by neither H nor O gives 0.
        return 0;
    }
    return decimalNumber(in, accepted);
}
