// The port buttons' tool tips on the real library, and on an older one that
// lacks the routine behind them.
#include "real_panel.h"
#include "tool_tip.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

TEST_F(RealPanel, PortTipsNameTheMappedDevices) {
    qputenv("QUORLIN_COM1", "/nonexistent/ttyS0");
    qputenv("QUORLIN_COM2", "loopback");
    start();
    EXPECT_EQ(toolTipShownBy(window->Option1), "/nonexistent/ttyS0\nabsent");
    const QString loopback = QString::fromUtf8(
        "loopback\nle bouchon de bouclage intégré, pour les essais\nouvert ici en COM2");
    EXPECT_EQ(toolTipShownBy(window->Option2), loopback);
    EXPECT_EQ(toolTipShownBy(window->Command16), loopback);
}

TEST_F(RealPanel, AnOlderLibraryWithoutPortTipsRunsSilently) {
    qputenv("QUORLIN_COM2", "loopback");
    start(QStringLiteral("libquorlin-older.so.1"));
    EXPECT_EQ(toolTipShownBy(window->Option1), "");
    EXPECT_EQ(toolTipShownBy(window->Option2), "");
    QTest::qWait(30); // Timer1 ticks on
    EXPECT_TRUE(window->Option2->isChecked()) << "COM2 opened on the older library";
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

} // namespace
