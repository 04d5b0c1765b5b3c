// The byte receiver on the real event loop, with the loopback plug as the
// far end: it keeps reading while a box, the file dialog or a file sending
// runs inside one of its ticks, and "Recevoir une chaine" loses nothing.
#include "common/message_box.h"
#include "event_wait.h"
#include "library_line_io.h"
#include "marks/loss_indicator.h"
#include "serial_peer.h"
#include "tool_tip.h"
#include "window/pin_mark.h"
#include "window/test_com.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

class ReceiverOnTheEventLoop : public testing::Test {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", "loopback");
        line = std::make_unique<LibraryLineIO>([](const QString&) {});
        PanelServices services = PanelServices::standard(*line, shownWindow);
        services.pumpEvents = [this] {
            ++pumpDepth;
            maxPumpDepth = std::max(maxPumpDepth, pumpDepth);
            if (atNextPump) std::exchange(atNextPump, {})();
            pumpWindowEvents();
            --pumpDepth;
        };
        if (!fileToSend.isEmpty()) services.chooseFileName = [this] { return fileToSend; };
        window = std::make_unique<TestCom>(services);
        shownWindow = window.get();
        window->startUp();
        window->Vitesse->setEditText(QStringLiteral("115200"));
        window->Command16->click();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The first ticks take back the break that connecting switched on.
        QTest::qWait(30);
        window->Command2->click(); // the receiver on
    }

    void TearDown() override {
        window->close();
        window.reset();
        line.reset();
        qunsetenv("QUORLIN_COM2");
    }

    // Once a modal window is open: calls `atOpen`, and `atClose` just before
    // closing it `openMs` later.
    static void closeModalWindow(int openMs, std::function<void()> atOpen,
                                 std::function<void()> atClose) {
        QTimer::singleShot(1, [=] {
            if (!QApplication::activeModalWidget())
                return closeModalWindow(openMs, atOpen, atClose);
            atOpen();
            QTimer::singleShot(openMs, [=] {
                atClose();
                if (QWidget* open = QApplication::activeModalWidget()) open->close();
            });
        });
    }

    // Posts a click of `button` from inside the next tick's event pump and
    // closes the modal window it opens after `openMs`; the number of
    // characters the receiver appended while that window was open.
    int receivedWhileOpenedFromATick(QAbstractButton* button, int openMs = 100) {
        int atOpen = -1, atClose = -1;
        atNextPump = [&] {
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            closeModalWindow(
                openMs, [&] { atOpen = int(window->TxtRecu->toPlainText().size()); },
                [&] { atClose = int(window->TxtRecu->toPlainText().size()); });
        };
        EXPECT_TRUE(waitFor([&] { return atClose >= 0 && !QApplication::activeModalWidget(); }));
        return atClose - atOpen;
    }

    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
        return runEventsUntil(done, timeoutMs);
    }

    std::unique_ptr<LibraryLineIO> line;
    std::unique_ptr<TestCom> window;
    QWidget* shownWindow = nullptr;
    QString fileToSend;
    std::function<void()> atNextPump;
    int pumpDepth = 0, maxPumpDepth = 0;
};

TEST_F(ReceiverOnTheEventLoop, KeepsReadingWhileABoxOpenedInsideATickIsOpen) {
    for (QPushButton* opensABox : {window->Command9, window->Command10, window->Command15})
        for (int run = 0; run < 20; ++run) {
            line->SENDSTRING(QByteArray(200, 'r'));
            EXPECT_GT(receivedWhileOpenedFromATick(opensABox), 0)
                << opensABox->text().toStdString() << " run " << run;
        }
    EXPECT_EQ(maxPumpDepth, 1) << "a tick inside a tick ran a pump of its own";
}

TEST_F(ReceiverOnTheEventLoop, KeepsReadingWhileTheFileDialogOpenedInsideATickIsOpen) {
    // The menu item as a button: a queued trigger, as a menu click posts it.
    QPushButton sendAFile;
    QObject::connect(&sendAFile, &QPushButton::clicked, window->mnuEnvoyer, &QAction::trigger);
    for (int run = 0; run < 20; ++run) {
        line->SENDSTRING(QByteArray(200, 'r'));
        EXPECT_GT(receivedWhileOpenedFromATick(&sendAFile, 200), 0) << "run " << run;
    }
    EXPECT_EQ(maxPumpDepth, 1);
}

class ReceiverDuringAFileSending : public ReceiverOnTheEventLoop {
  protected:
    void SetUp() override {
        // Longer than the plug's transmit buffer: the sending waits for the
        // line, and its own bytes come back meanwhile.
        folder = temporaryFolder();
        std::string content;
        for (int i = 0; i < 100; ++i) content += std::string(99, char('a' + i % 26)) + "\r\n";
        content += "the last line";
        writeWholeFile(folder + "/file.txt", content);
        fileToSend = QString::fromStdString(folder + "/file.txt");
        ReceiverOnTheEventLoop::SetUp();
    }
    std::string folder;
};

TEST_F(ReceiverDuringAFileSending, KeepsReadingWhileASendingStartedInsideATickRuns) {
    QPushButton sendAFile;
    QObject::connect(&sendAFile, &QPushButton::clicked, window->mnuEnvoyer, &QAction::trigger);
    for (int run = 0; run < 5; ++run) {
        int before = -1, atLastLine = -1;
        QMetaObject::Connection lastLine =
            QObject::connect(window->TextEnvoi, &SendingArea::textChanged, [&] {
                if (window->TextEnvoi->toPlainText() == QStringLiteral("the last line"))
                    atLastLine = int(window->TxtRecu->toPlainText().size());
            });
        atNextPump = [&] {
            before = int(window->TxtRecu->toPlainText().size());
            QMetaObject::invokeMethod(&sendAFile, &QAbstractButton::click, Qt::QueuedConnection);
        };
        ASSERT_TRUE(waitFor([&] { return atLastLine >= 0; })) << "run " << run;
        QObject::disconnect(lastLine);
        EXPECT_GT(atLastLine - before, 0) << "run " << run;
        line->CLEARBUFFER();
    }
}

TEST_F(ReceiverOnTheEventLoop, AStringFetchKeepsWhatTheReceiverTookWhileItsBoxWasOpen) {
    for (int run = 0; run < 5; ++run) {
        window->Command2->click();
        window->Command2->click(); // the receiver on again, the box empty
        QByteArray sent;
        for (int i = 0; i < 1500; ++i) sent += char('a' + (i + run) % 26);
        line->SENDSTRING(sent);
        for (int ms = 0; ms < 5000 && line->INBUFFER() < 100; ++ms)
            usleep(1000); // no tick meanwhile
        const int waiting = line->INBUFFER();
        closeModalWindow(
            150, [] {}, [] {});
        window->Command7->click();
        const QString shown = window->TxtRecu->toPlainText();
        window->Timer2->stop();
        ASSERT_TRUE(waitFor([&] { return line->OUTBUFFER() == 0; }));
        QTest::qWait(5);
        const QString rest = QString::fromLatin1(line->READSTRING());
        EXPECT_EQ(shown + rest, QString::fromLatin1(sent)) << "run " << run;
        EXPECT_GT(shown.size(), waiting + 10) << "the receiver ran while the box was open";
        window->Timer2->start();
    }
}

// The mark beside TxtRecu on the real window, after the plug dropped what was
// sent while TXD held a break; the received text gets nothing of it.
TEST_F(ReceiverOnTheEventLoop, TheLossMarkShowsAfterBytesLostInABreak) {
    auto* mark = window->findChild<LossIndicator*>();
    ASSERT_NE(mark, nullptr);
    mark->readCounts();
    EXPECT_FALSE(mark->isVisible()) << "no loss yet";
    window->Check5->setChecked(true); // TXD on: the line in a break
    // Timer1's tick sets TXD, then shows its pin green.
    ASSERT_TRUE(runEventsUntil([&] { return window->Pin_verte[3]->isVisible(); }, 5000));
    closeModalWindow(
        10, [] {}, [] {});
    window->Command6->click(); // "Emission d'une chaine", 21 bytes
    ASSERT_TRUE(runEventsUntil([&] { return line->OUTBUFFER() == 0; }, 5000));
    window->Check5->setChecked(false);
    ASSERT_TRUE(runEventsUntil([&] { return mark->isVisible(); }, 5000)) << "read once a second";
    EXPECT_TRUE(mark->geometry().intersects(mark->parentWidget()->rect()));
    EXPECT_TRUE(
        toolTipShownBy(mark).contains(QString::fromUtf8("octets perdus par la bibliothèque : 21")))
        << mark->toolTip().toStdString();
    EXPECT_EQ(window->TxtRecu->toPlainText(), "");
}

} // namespace
