/*
 * Checks the panel's sending buttons against PanelFixture's fake line: sending every code, sending
 * the text box as 8-bit text, and the XON, XOFF and step buttons that show a code in their box and
 * send it. The step button is run over many box texts to pin down how it reads a number.
 */
#include "panel_fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using CodeSending = PanelFixture;

TEST_F(CodeSending, EnvoyerCodeSendsOneTo255ThenShowsOutbuffer) {
    for (int16_t outBuffer : {int16_t(0), int16_t(42), int16_t(-7)}) {
        line.sentBytes.clear();
        line.calls.clear();
        line.outBuffer = outBuffer;
        window->Command1->click();
        QList<int16_t> expected;
        // The 255 single-byte sends of 1 to 255 come first; only after them come the OUTBUFFER
        // query and a message with the count appended without a space.
        for (int16_t code = 1; code <= 255; ++code) expected << code;
        EXPECT_EQ(line.sentBytes, expected);
        EXPECT_EQ(line.calls.mid(255),
                  QStringList({"OUTBUFFER", "message Code envoyé" + QString::number(outBuffer)}));
    }
}

TEST_F(CodeSending, EnvoyerUneChaineSendsTheWholeBoxAsEightBitText) {
    // Line breaks go out as CR LF and other characters as single Windows-1252 bytes, é as 0xE9 and
    // € as 0x80.
    const std::pair<QString, QByteArray> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("a\nb\n"), QByteArray("a\r\nb\r\n")},
        {QStringLiteral("envoyé €\u00a0"), QByteArray("envoy\xe9 \x80\xa0")},
        // The reception area's symbols stand for their bytes.
        {QStringLiteral("\u2400\u240D\n\u237D\u2338"), QByteArray("\0\r\n\xa0\x81", 5)},
    };
    // The first click sends the box's starting text, before any case sets it.
    window->Command6->click();
    EXPECT_EQ(line.sentStrings.value(0), QByteArray("Emission d'une chaine"));
    for (const auto& [text, bytes] : cases) {
        line.sentStrings.clear();
        messages.clear();
        window->TextEnvoi->setPlainText(text);
        window->Command6->click();
        EXPECT_EQ(line.sentStrings, QList<QByteArray>{bytes}) << text.toStdString();
        EXPECT_EQ(messages, QStringList{"chaine envoyé"});
    }
}

TEST_F(CodeSending, XonAndXoffShowAndSendTheirCodes) {
    window->Command21->click();
    EXPECT_EQ(window->TextXONXOFF->text(), "17");
    window->Command22->click();
    EXPECT_EQ(window->TextXONXOFF->text(), "19");
    EXPECT_EQ(line.sentBytes, QList<int16_t>({17, 19}));
    EXPECT_TRUE(messages.isEmpty());
}

struct StepCase {
    const char* box;
    int16_t sent;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.box; }
};

class XonXoff : public PanelFixture, public testing::WithParamInterface<StepCase> {};

TEST_P(XonXoff, SendsTheCodeAfterTheOneShown) {
    window->TextXONXOFF->setText(QString::fromUtf8(GetParam().box));
    window->Command20->click();
    EXPECT_EQ(line.sentBytes, QList<int16_t>{GetParam().sent});
    EXPECT_EQ(window->code_xonxoff, GetParam().sent);
    EXPECT_EQ(window->TextXONXOFF->text(), QString::number(GetParam().sent));
}

// The code sent is the box's number plus one, halves rounded to even after the add (1.5 gives 2.5,
// then 2; 2.5 gives 3.5, then 4); text with no leading number counts as 0, 255 wraps to 0, and
// -32769 gives -32768 but -32770 gives 0.
INSTANTIATE_TEST_SUITE_P(CodeSending, XonXoff,
                         testing::Values(StepCase{"XON/XOFF", 1}, StepCase{"17", 18},
                                         StepCase{"19", 20}, StepCase{"254", 255},
                                         StepCase{"255", 0}, StepCase{"1.5", 2}, StepCase{"2.5", 4},
                                         StepCase{" 7abc", 8}, StepCase{"&HFF", 0},
                                         StepCase{"&HFFFF", 0}, StepCase{"1E3", 0},
                                         StepCase{"1E6", 0}, StepCase{"-5", -4},
                                         StepCase{"-32769", -32768}, StepCase{"-32770", 0},
                                         StepCase{"-1E99", 0}, StepCase{"", 1}));

// The step starts from the last code shown, XON's 17 or XOFF's 19, not from a count of its own.
TEST_F(CodeSending, XonThenXonXoffSteps) {
    window->Command21->click();
    window->Command20->click();
    window->Command22->click();
    window->Command20->click();
    EXPECT_EQ(line.sentBytes, QList<int16_t>({17, 18, 19, 20}));
}

} // namespace
