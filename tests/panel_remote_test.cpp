// The window unchanged on remote ports, on the real libraries: COM2 on
// ser2net over RFC 2217 with python3-serial at the far end, and on
// python3-serial's RFC 2217 server for the modem lines.
#include "real_panel.h"
#include "remote_servers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class Ser2netPanel : public FarEndPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(server.rfc2217()));
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        ASSERT_TRUE(window->Option2->isChecked());
    }
    Ser2net server{pair.near()};
};

TEST_F(Ser2netPanel, AFileGoesOutLineAfterLine) {
    sendLinesToTheFarEnd(
        500, [](int) { return "\r\n"; }, 30000);
}

TEST_F(Ser2netPanel, BytesFromTheFarEndAppearInTheReceiver) {
    window->Command2->click();
    receiveFromTheFarEnd("Hello\xe9\xff", QStringLiteral("Helloéÿ"));
}

TEST_F(RealPanel, LinesFollowTheRemotePort) {
    LoopRfc2217Server server;
    qputenv("QUORLIN_COM2", QByteArray::fromStdString(server.url()));
    start();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(waitFor([this] { return window->Check3->isChecked(); })) << "carrier";
    window->Check7->setCheckState(Qt::Checked); // RTS, back as CTS
    EXPECT_TRUE(waitFor([this] { return window->Check1->isChecked(); }));
    window->Check6->setCheckState(Qt::Checked); // DTR, back as DSR
    EXPECT_TRUE(waitFor([this] { return window->Check2->isChecked(); }));
    window->Check6->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(waitFor([this] { return !window->Check2->isChecked(); }));
    EXPECT_TRUE(window->Check1->isChecked());
}

} // namespace
