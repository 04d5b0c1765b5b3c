#include "eight_bit_text.h"
#include "line_breaks.h"

#include <gtest/gtest.h>

namespace {

TEST(LineBreaks, EveryTypedOrPastedLineEndIsOneLineFeed) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb\n")},
        {QStringLiteral("a\rb\r"), QStringLiteral("a\nb\n")},
        {QStringLiteral("a\r\r\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("a\u240D\nb"), QStringLiteral("a\u240D\nb")}, // the symbol stays
    };
    for (const auto& [typed, held] : cases)
        EXPECT_EQ(withLineFeedBreaks(typed), held) << typed.toStdString();
}

TEST(LineBreaks, EachLineFeedGoesOutAsCrLfWithTheCrJustBeforeIt) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\r\nb", "a\r\r\nb"},
        {"a\rb\r", "a\rb\r"},
        {"a\n\rb", "a\r\n\rb"},
    };
    for (const auto& [held, sent] : cases) EXPECT_EQ(withCrLfBreaks(held), sent) << held.data();
}

// The reception area shows every byte 0..255, a CR LF as its symbol and a
// break; that text, typed or pasted into the sending area, goes out as the
// bytes that came.
TEST(LineBreaks, ReceivedBytesShownThenSentComeBackAsTheyCame) {
    QByteArray received;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\n' && byte != '\r') received += char(byte);
    received.insert(10, "\r\n");
    const QString shown = shownText(received);
    EXPECT_EQ(withCrLfBreaks(bytesOfShownText(withLineFeedBreaks(shown))), received);
}

} // namespace
