// "Emission d'une chaine" on the real event loop, with a python3-serial peer
// on a pseudo-terminal pair: a long paste goes out whole, and text dragged or
// pasted from the reception area goes out as the bytes that came.
#include "eight_bit_text.h"
#include "event_wait.h"
#include "real_panel.h"
#include "serial_peer.h"
#include "x_pointer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

class SendingWindow : public FarEndPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
        start();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Clicks "Envoyer une chaine" with the peer reading `count` bytes: what
    // it got.
    QByteArray sentToThePeer(qsizetype count) {
        PeerProcess peer({"receive", pair.far(), std::to_string(count), file});
        EXPECT_TRUE(peer.waitForLine("ready", 10000));
        const qsizetype shown = messages.size();
        window->Command6->click();
        // A long text goes in pieces from the event loop.
        EXPECT_TRUE(runLoopUntil([&] { return messages.size() > shown; }, 60000));
        EXPECT_EQ(peer.wait(60000), 0);
        EXPECT_EQ(messages.value(messages.size() - 1), "chaine envoyé");
        return QByteArray::fromStdString(readWholeFile(file));
    }
    static void paste(QWidget* box, const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
};

QByteArray letters(qsizetype size, qsizetype lineLength) {
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = lineLength && i % lineLength == lineLength - 1 ? '\n' : char('a' + i % 26);
    return text;
}

TEST_F(SendingWindow, AMegabytePastedGoesOutWholeWithWhatWasTypedAfterIt) {
    struct Case {
        const char* name;
        qsizetype lineLength; // 0: one line
    };
    for (const Case& c : {Case{"one line", 0}, Case{"lines of 80", 80}}) {
        SCOPED_TRACE(c.name);
        const QByteArray pasted = letters(1 << 20, c.lineLength);
        SendingArea* box = window->TextEnvoi;
        box->setFocus();
        box->selectAll();
        QElapsedTimer clock;
        clock.start();
        paste(box, QString::fromLatin1(pasted));
        QTest::keyClicks(box, QStringLiteral("!"));
        EXPECT_LT(clock.elapsed(), 2000) << "the box kept the window waiting";
        QByteArray expected = pasted;
        expected.replace("\n", "\r\n");
        EXPECT_TRUE(sentToThePeer(expected.size() + 1) == expected + "!");
    }
}

// The bytes 0..255, the CR just before the LF, as a received CR LF has it:
// a line break in the box goes out as CR LF, so a LF alone cannot come back
// as it came.
QByteArray everyByteWithCrLf() {
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\n' && byte != '\r') bytes += char(byte);
    bytes.insert(10, "\r\n");
    return bytes;
}

TEST_F(SendingWindow, ReceivedBytesDraggedOrPastedFromTheReceptionAreaGoOutAsTheyCame) {
    const QByteArray received = everyByteWithCrLf();
    window->Command2->click();
    receiveFromTheFarEnd(received.toStdString(), shownText(received));
    ReceptionArea* area = window->TxtRecu;
    SendingArea* box = window->TextEnvoi;

    // Dragged with the mouse, the X server's own pointer: Qt's drag loop.
    box->setPlainText(QString());
    area->select(area->store().size(), 0); // the caret, and so the view, at the start
    const QPoint from = area->viewport()->mapToGlobal(area->pointOf(1) +
                                                      QPoint(1, area->fontMetrics().height() / 2));
    const QPoint to = box->viewport()->mapToGlobal(box->viewport()->rect().center());
    std::thread user([from, to] {
        using std::chrono::milliseconds;
        XPointer pointer;
        pointer.moveTo(from);
        std::this_thread::sleep_for(milliseconds(100));
        pointer.pressLeft();
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(milliseconds(30));
            pointer.moveTo(from + (to - from) * step / 10);
        }
        std::this_thread::sleep_for(milliseconds(200));
        pointer.releaseLeft();
    });
    const bool dropped = waitFor([&] { return box->store().size() == received.size(); }, 10000);
    user.join();
    ASSERT_TRUE(dropped) << box->toPlainText().toStdString();
    EXPECT_TRUE(sentToThePeer(received.size()) == received);

    // Copied and pasted with the keys.
    box->setPlainText(QString());
    area->setFocus();
    area->selectAll();
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(sentToThePeer(received.size()) == received);
}

} // namespace
