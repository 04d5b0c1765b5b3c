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
    line.portInfo[2] = "/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial A\xe9";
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

} // namespace
