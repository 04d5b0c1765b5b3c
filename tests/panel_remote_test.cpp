// The window unchanged on remote ports, on the real libraries: COM2 on
// ser2net over RFC 2217 with python3-serial at the far end, and on
// python3-serial's RFC 2217 server for the modem lines.
#include "real_panel.h"
#include "remote_servers.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class Ser2netPanel : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(server.rfc2217()));
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        ASSERT_TRUE(window->Option2->isChecked());
    }
    void TearDown() override {
        RealPanel::TearDown();
        unlink(file.c_str());
        rmdir(folder.c_str());
    }
    PtyPair pair;
    Ser2net server{pair.near()};
    std::string folder = temporaryFolder();
    std::string file = folder + "/data";
};

TEST_F(Ser2netPanel, AFileGoesOutLineAfterLine) {
    std::string content, expected;
    for (int i = 0; i < 500; ++i) {
        content += "line " + std::to_string(i) + "\r\n";
        expected += "line " + std::to_string(i);
    }
    const std::string source = folder + "/lines.txt";
    writeWholeFile(source, content);
    PeerProcess peer({"receive", pair.far(), std::to_string(expected.size()), file});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->traitement_fichier(QString::fromStdString(source));
    ASSERT_EQ(peer.wait(30000), 0);
    EXPECT_TRUE(readWholeFile(file) == expected);
    unlink(source.c_str());
}

TEST_F(Ser2netPanel, BytesFromTheFarEndAppearInTheReceiver) {
    window->Command2->click();
    writeWholeFile(file, "Hello\xe9\xff");
    PeerProcess peer({"send", pair.far(), file});
    EXPECT_TRUE(waitFor([this] { return window->TxtRecu->toPlainText() == "Helloéÿ"; }))
        << window->TxtRecu->toPlainText().toStdString();
    EXPECT_EQ(peer.wait(10000), 0);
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
