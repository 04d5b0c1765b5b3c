// The window on the real libraries: the loopback plug, a missing library, and
// a python3-serial peer on a pseudo-terminal pair.
#include "real_panel.h"
#include "serial_peer.h"
#include "window/pin_mark.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST_F(RealPanel, StartsWithCom2OnTheLoopbackPlug) {
    qputenv("QUORLIN_COM2", "loopback");
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(window->Option2->isChecked());
}

TEST_F(RealPanel, WithNoDeviceBehindEitherPortReportsBoth) {
    qputenv("QUORLIN_COM1", "/nonexistent/ttyS0");
    qputenv("QUORLIN_COM2", "/nonexistent/ttyS1");
    start();
    // Both mapped devices are absent: COM1's message comes first, then the interface error, and
    // COM1's button is left checked.
    EXPECT_EQ(messages, QStringList({"COM1 non prêt", "COM Interface Error"}));
    EXPECT_TRUE(window->Option1->isChecked());
}

TEST_F(RealPanel, AMissingLibraryIsReportedOnceAndTheWindowGoesOn) {
    qputenv("QUORLIN_COM2", "loopback");
    start(QStringLiteral("libquorlin-missing.so.1"), QStringLiteral("libdapsen-missing.so.1"));
    // No OPENCOM: both ports fail as well.
    ASSERT_EQ(messages.size(), 3);
    // The first message names the first missing library; the second library is not reported yet.
    EXPECT_TRUE(messages[0].contains("libquorlin-missing.so.1"));
    EXPECT_EQ(messages.mid(1), QStringList({"COM1 non prêt", "COM Interface Error"}));
    QTest::qWait(30); // Timer1 ticks on, calling the missing routines
    window->Command5->click();
    QTest::qWait(50);
    window->Command18->click();
    // Exactly four messages: the ticks calling the missing routines and Command5's click added
    // none, and Command18's click added the one naming the second library.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages[3].contains("libdapsen-missing.so.1"));
    EXPECT_EQ(window->TIMEREADUS_TXT->text(), "0");
}

TEST_F(RealPanel, OutputBoxesLightTheirInputsOnTheLoopbackPlug) {
    qputenv("QUORLIN_COM2", "loopback");
    start();
    ASSERT_FALSE(window->Check2->isChecked());
    window->Check7->setCheckState(Qt::Checked); // RTS to CTS
    // Check1 follows the looped-back line only once Timer1 has read it, so the test waits rather
    // than checking at once.
    EXPECT_TRUE(waitFor([this] { return window->Check1->checkState() == Qt::Checked; }));
    EXPECT_FALSE(window->Pin_verte[7]->isHidden());
    EXPECT_FALSE(window->Pin_verte[8]->isHidden());
    window->Check6->setCheckState(Qt::Checked); // DTR to DSR, DCD and RI
    EXPECT_TRUE(waitFor([this] {
        return window->Check2->isChecked() && window->Check3->isChecked() &&
               window->Check4->isChecked();
    }));
    for (int pin : {1, 4, 6, 9}) EXPECT_FALSE(window->Pin_verte[pin]->isHidden()) << pin;
    window->Command15->click();
    // 240 is 16 + 32 + 64 + 128: all four input bits named in the comment are set while DTR and
    // RTS are on.
    EXPECT_EQ(messages.last(), "240") << "CTS, DSR, RI and DCD bits";
    window->Check7->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(waitFor([this] { return !window->Check1->isChecked(); }));
    EXPECT_TRUE(window->Pin_verte[8]->isHidden());
}

TEST_F(RealPanel, BufferCountsFollowTheBytesOnTheLoopbackPlug) {
    qputenv("QUORLIN_COM2", "loopback");
    start();
    window->Command1->click(); // 255 codes at 9600 baud: about 266 ms on the line
    EXPECT_GT(lastNumber("Code envoyé"), 0);
    window->Command10->click();
    EXPECT_GT(lastNumber(""), 0);
    // The lambda clicks Command9 on every poll, so the count is asked anew until all 255 codes
    // have come back through the plug.
    EXPECT_TRUE(waitFor([this] {
        window->Command9->click();
        return lastNumber("Buffer=") == 255;
    }));
    window->Command10->click();
    // Command10's count was positive while sending and is 0 once every code has come back.
    EXPECT_EQ(messages.last(), "0");
    window->Command8->click();
    window->Command9->click();
    EXPECT_EQ(messages.last(), "Buffer=0");

    window->HScroll2->setValue(500);
    QElapsedTimer held;
    held.start();
    window->Command3->click();
    // Command3 holds the caller for the slider's delay: at 500 it returns no sooner than 500 ms
    // and labels the delay.
    EXPECT_GE(held.elapsed(), 500);
    EXPECT_EQ(window->Label_DELAY->text(), "500 ms");
}

TEST_F(RealPanel, AFileGoesOutAndComesBackIntoTheReceiver) {
    qputenv("QUORLIN_COM2", "loopback");
    start();
    window->Vitesse->setEditText("115200");
    window->Option2->click();
    const std::string folder = temporaryFolder();
    chosenFile = QString::fromStdString(folder + "/lines.txt");
    // Mixed endings: both CRLF and a lone LF are dropped, so the receiver shows the three lines
    // joined with nothing between them.
    writeWholeFile(chosenFile.toStdString(), "first\r\nsecond\nthird");
    window->Command2->click();
    window->mnuEnvoyer->trigger();
    EXPECT_TRUE(waitFor([this] { return window->TxtRecu->toPlainText() == "firstsecondthird"; }))
        << window->TxtRecu->toPlainText().toStdString();
    unlink(chosenFile.toLocal8Bit().constData());
    rmdir(folder.c_str());
}

class PeerPanel : public FarEndPanel {
  protected:
    void SetUp() override {
        // COM2 is mapped to the near end of the pseudo-terminal pair; the far end is left for the
        // peer process.
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
};

TEST_F(PeerPanel, EnvoyerCodeAndEnvoyerUneChaineReachThePeer) {
    // The peer waits for 260 bytes: the 255 codes of Command1 and the five of the string.
    PeerProcess peer({"receive", pair.far(), "260", file});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->Command1->click();
    window->TextEnvoi->setPlainText(QStringLiteral("été €"));
    window->Command6->click();
    ASSERT_EQ(peer.wait(20000), 0);
    // Codes 1 to 255, which is everyByte(256) without its first byte, then the string as one byte
    // per character.
    EXPECT_EQ(readWholeFile(file), everyByte(256).substr(1) + "\xe9t\xe9 \x80");
}

TEST_F(PeerPanel, AFileArrivesLineAfterLineWithNothingBetween) {
    // 3000 lines: odd-numbered ones end with CRLF and even-numbered ones with a lone LF.
    sendLinesToTheFarEnd(
        3000, [](int i) { return i % 2 ? "\r\n" : "\n"; }, 20000);
}

TEST_F(PeerPanel, BytesFromThePeerAppearInOrderAndAStringCanBeFetched) {
    window->Command2->click();
    receiveFromTheFarEnd("Hello\xe9", QStringLiteral("Helloé"));
    window->Command2->click();
    writeWholeFile(file, "fetched");
    PeerProcess peer({"send", pair.far(), file});
    ASSERT_EQ(peer.wait(10000), 0);
    EXPECT_TRUE(waitFor([this] {
        window->Command9->click();
        // 7 is the length of fetched, all of it waiting in the buffer.
        return lastNumber("Buffer=") == 7;
    }));
    // Command7 takes the buffered string: the count goes back to 0 and the text lands in TxtRecu.
    window->Command7->click();
    EXPECT_EQ(messages.last(), "Buffer=0");
    EXPECT_EQ(window->TxtRecu->toPlainText(), "fetched");
}

} // namespace
