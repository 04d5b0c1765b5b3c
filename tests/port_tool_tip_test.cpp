// The port buttons' tool tips on the recording fake: asked of the library
// when shown, never polled.
#include "panel_fixture.h"
#include "tool_tip.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

using PortToolTips = PanelFixture;

TEST_F(PortToolTips, NameTheDeviceOfTheirPortWhenShownAndFollowTheLibrary) {
    line.portInfo[1] = "/dev/ttyS0\nserial: 16550A UART";
    line.portInfo[2] = "/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial A\xc3\xa9";
    window->startUp();
    for (int i = 0; i < 3; ++i) run("Timer1_Timer");
    EXPECT_TRUE(line.callsOf("PORTINFO").isEmpty()) << "not polled";

    const struct {
        QWidget* widget;
        QString tip;
    } cases[] = {
        {window->Option1, "/dev/ttyS0\nserial: 16550A UART"},
        {window->Option2,
         QString::fromUtf8("/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial Aé")},
        {window->Command16,
         QString::fromUtf8("/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial Aé")},
    };
    for (const auto& c : cases) EXPECT_EQ(toolTipShownBy(c.widget), c.tip);
    EXPECT_EQ(line.callsOf("PORTINFO"), QStringList({"PORTINFO 1", "PORTINFO 2", "PORTINFO 2"}));

    line.portInfo.erase(2); // the adapter pulled
    EXPECT_EQ(toolTipShownBy(window->Option2), "");
}

TEST_F(PortToolTips, ShowTheLibrarysUtf8AsPlainTextWithControlsEscaped) {
    window->startUp();
    const struct {
        QByteArray info;
        QString shown;
    } cases[] = {
        {"<h1>big</h1>", "<h1>big</h1>"},
        {"  <b>bold</b> & <i>", "  <b>bold</b> & <i>"},
        {"a&lt;b&amp;c", "a&lt;b&amp;c"},
        {"first\nsecond\n\nfourth", "first\nsecond\n\nfourth"},
        {"tab\there\r\x1b[31mred\x7f", "tab\\x09here\\x0D\\x1B[31mred\\x7F"},
        {"C1 \xc2\x85, right-to-left \xe2\x80\xae, line \xe2\x80\xa8",
         "C1 \\x85, right-to-left \\u202E, line \\u2028"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", QString::fromUtf8("café € 🔌")},
        {"Latin-1 caf\xe9!", "Latin-1 caf\\xE9!"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        line.portInfo[1] = c.info;
        EXPECT_EQ(toolTipShownBy(window->Option1), c.shown) << c.info.toStdString();
    }
}

} // namespace
