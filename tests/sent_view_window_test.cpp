// The window's sends among the received bytes on the loopback plug, on a
// real X server: each send shows where it was made, before its echo.
#include "event_wait.h"
#include "real_panel.h"
#include "text_boxes/reception_area.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

class SentView : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", "loopback");
        start();
        window->Vitesse->setEditText(QStringLiteral("9600"));
        window->Command16->click();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(30); // the first ticks take back the break that connecting switched on
        window->Command2->click(); // the receiver on
    }
    ReceptionArea* area() const { return window->TxtRecu; }
    bool echoed(const QByteArray& received) {
        return runLoopUntil(
            [&] {
                return area()->store().bytes(0, area()->store().size()) == received &&
                       !area()->findChild<QTimer*>(QStringLiteral("next showing"))->isActive();
            },
            5000);
    }
};

TEST_F(SentView, EachSendShowsBeforeItsEchoInTheOrderOfTheCalls) {
    area()->setModes({false, false, true});
    window->TextEnvoi->setPlainText(QStringLiteral("ping"));
    window->Command6->click();
    ASSERT_TRUE(echoed("ping"));
    window->Command21->click(); // XON
    ASSERT_TRUE(echoed("ping\x11"));
    window->TextEnvoi->setPlainText(QStringLiteral("second"));
    window->Command6->click();
    ASSERT_TRUE(echoed("ping\x11second"));
    QStringList rows;
    for (qint64 row = 0; row < area()->view()->rowCount(); ++row)
        rows << area()->view()->rowText(row);
    EXPECT_EQ(rows, QStringList({"→ ping", "  ping", "→ ␑", "  ␑", "→ second", "  second"}));
    EXPECT_EQ(area()->toPlainText(), "ping␑second") << "the sends are not in the text";
    EXPECT_EQ(messages, QStringList({"chaine envoyé", "chaine envoyé"}));
}

} // namespace
