// The value of the number a text begins with.
//
// Blanks, tabs and line feeds are skipped wherever they stand. "&H" starts
// hexadecimal digits: up to four are a 16-bit two's-complement value, five to
// eight a 32-bit one, and a "&" right behind them makes it 32-bit; beyond
// eight digits the last eight count. "&O" starts octal digits: a value up to
// 177777 is 16-bit, a larger one (or one with "&" behind) 32-bit. A sign in
// front of "&H" or "&O" applies to the value read. Otherwise a decimal number
// is read: sign, digits, "." and digits, and an exponent after E or D; the
// separator is always ".". Reading stops at the first character that does not
// fit; no digit at all gives 0.
#pragma once

#include <QString>

double leadingNumberValue(const QString& text);
