// The window on a port whose device vanishes and comes back under the same
// name, as a board that resets, with reconnecting asked for: its receiver
// and the port's tool tip follow with no click.
#include "real_panel.h"
#include "tool_tip.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class ReconnectingPanel : public FarEndPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
        qputenv("QUORLIN_RECONNECT", "1");
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
    void TearDown() override {
        FarEndPanel::TearDown();
        qunsetenv("QUORLIN_RECONNECT");
    }
    QString comTip() const { return toolTipShownBy(window->Command16); }
};

TEST_F(ReconnectingPanel, TheReceiverAndTheToolTipComeBackWithTheDevice) {
    window->Command2->click();
    receiveFromTheFarEnd("avant", QStringLiteral("avant"));
    EXPECT_TRUE(comTip().endsWith("reconnexion : rouvert si son périphérique part et revient"))
        << comTip().toStdString();

    pair.stop();
    EXPECT_TRUE(waitFor([this] { return comTip().contains("perdu ici"); }))
        << comTip().toStdString();

    pair.start();
    EXPECT_TRUE(waitFor([this] { return !comTip().contains("perdu ici"); }))
        << comTip().toStdString();
    receiveFromTheFarEnd("apr\xe8s", QStringLiteral("avantaprès"));
}

} // namespace
