// The window on a port whose far end vanishes (a pseudo-terminal pair whose
// other end goes, as an adapter pulled): a mark under the received text says
// so until a port is opened again, by a click or by reconnecting.
#include "marks/port_loss_mark.h"
#include "real_panel.h"
#include "tool_tip.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PortLossWindow : public FarEndPanel {
  protected:
    void startWith(bool reconnecting) {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
        // Set only for the reconnecting test; TearDown unsets it after the base teardown, so it
        // never reaches another test.
        if (reconnecting) qputenv("QUORLIN_RECONNECT", "1");
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        ASSERT_NE(mark(), nullptr);
    }
    void TearDown() override {
        FarEndPanel::TearDown();
        qunsetenv("QUORLIN_RECONNECT");
    }
    PortLossMark* mark() const { return window->findChild<PortLossMark*>(); }
    bool markShown() const { return mark()->isVisibleTo(window.get()); }
    // Assumes the mark has at least one label, with the last one holding its text.
    QString markText() const { return mark()->findChildren<QLabel*>().last()->text(); }
};

TEST_F(PortLossWindow, AFarEndGoneShowsUntilAPortIsOpenedAgain) {
    startWith(false);
    window->Command2->click();
    receiveFromTheFarEnd("avant", QStringLiteral("avant"));
    QTest::qWait(1200); // a reading of the mark's
    EXPECT_FALSE(markShown()) << "open, nothing lost";

    pair.stop();
    ASSERT_TRUE(waitFor([this] { return markShown(); })) << "the far end gone";
    EXPECT_EQ(markText(), "COM2 perdu");
    const QString tip = toolTipShownBy(mark());
    EXPECT_TRUE(tip.startsWith(QString::fromUtf8("COM2 a été perdu"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromStdString(pair.near()))) << tip.toStdString();

    // The far end is back, but with reconnecting off the mark still shows after a reading.
    pair.start();
    QTest::qWait(1200);
    EXPECT_TRUE(markShown()) << "reconnecting off: nothing opens it again by itself";
    // Command16 reopens COM2; the mark is checked with no wait, so the click itself clears it.
    window->Command16->click();
    EXPECT_FALSE(markShown()) << "opened again";
    window->Command2->click();
    window->Command2->click();
    // Reception still works after reopening, with the byte after "apr" shown as one character.
    receiveFromTheFarEnd("apr\xe8s", QString::fromUtf8("après"));
    QTest::qWait(1200);
    EXPECT_FALSE(markShown());
}

TEST_F(PortLossWindow, WithReconnectingTheMarkGoesWhenTheDeviceComesBack) {
    startWith(true);
    pair.stop();
    ASSERT_TRUE(waitFor([this] { return markShown(); }));
    EXPECT_EQ(markText(), "COM2 perdu");
    pair.start();
    // The mark goes without any click once the library reopens the returned device.
    EXPECT_TRUE(waitFor([this] { return !markShown(); }));
}

TEST_F(PortLossWindow, ClosingThePortIsNoLoss) {
    startWith(false);
    // The port is closed before the far end goes, so that loss is not counted.
    window->Command14->click();
    pair.stop();
    // Long enough for a reading that would show a loss.
    QTest::qWait(1200);
    EXPECT_FALSE(markShown());
}

} // namespace
