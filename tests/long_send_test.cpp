// Long sends on the recording fake: the library is given at most what it
// takes without waiting, tick by tick; the box comes after the last piece;
// the mark, Escape and the window's other clicks during a send.
#include "common/send_queue.h"
#include "marks/sending_mark.h"
#include "panel_fixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>

namespace {

// The letters a to z over and over: byte i is 'a' + i % 26.
QByteArray letters(qsizetype size) {
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) text[i] = char('a' + i % 26);
    return text;
}

QStringList times(const QString& call, int count) {
    QStringList calls;
    for (int i = 0; i < count; ++i) calls << call;
    return calls;
}

class LongSend : public PanelFixture {
  protected:
    static constexpr qsizetype length = 1300; // 512 + 512 + 276 on an empty line
    void SetUp() override {
        PanelFixture::SetUp();
        window->TextEnvoi->setPlainText(QString::fromLatin1(text));
        line.calls.clear();
        // The line as the loopback plug has it: what was given stays queued
        // until Timer1's ticks drain it, `drainPerTick` bytes each; a file's
        // line waits for the ticks.
        line.onCall = [this](const QString& call) {
            // The fake's output buffer: each SENDSTRING adds its string's length, each SENDBYTE
            // one byte, and each CTS, read once a tick, drains drainPerTick bytes without going
            // below 0.
            if (call == "SENDSTRING")
                line.outBuffer += int16_t(line.sentStrings.last().size());
            else if (call.startsWith("SENDBYTE"))
                ++line.outBuffer;
            else if (call == "CTS")
                line.outBuffer = int16_t(std::max(0, line.outBuffer - drainPerTick));
        };
        // Every wait in the fixture fires a Timer1 tick, so the send moves on while the test
        // waits.
        duringWait = [this] { emit window->Timer1->timeout(); };
    }
    // The window's calls, without Timer1's reading and writing of the lines
    // and the looks at the output buffer that pace a send.
    QStringList actions() const {
        QStringList kept;
        for (const QString& call : line.calls)
            if (!QStringList{"CTS", "DSR", "DCD", "RI", "OUTBUFFER", "TXD 0", "DTR 0", "RTS 0"}
                     .contains(call))
                kept << call;
        return kept;
    }
    SendingMark* mark() const { return window->findChild<SendingMark*>(); }

    const QByteArray text = letters(length);
    int drainPerTick = sendQueuedMost;
};

TEST_F(LongSend, GoesInPiecesOfTheRoomLeftAndTheBoxComesAfterTheLast) {
    struct Case {
        int drainPerTick;
        QList<qsizetype> pieces;
    };
    // With 100 drained a tick, 512 go at the click and the remaining 788 follow as seven pieces of
    // 100 and one of 88; with 1 a tick, they go one byte at a time.
    for (const Case& c :
         {Case{512, {512, 512, 276}}, Case{100, {512, 100, 100, 100, 100, 100, 100, 100, 88}},
          Case{1, QList<qsizetype>{512} + QList<qsizetype>(length - 512, 1)}}) {
        SCOPED_TRACE(c.drainPerTick);
        drainPerTick = c.drainPerTick;
        line.outBuffer = 0;
        line.sentStrings.clear();
        line.calls.clear();
        messages.clear();
        window->Command6->click();
        EXPECT_EQ(line.sentStrings.size(), 1) << "the first piece goes at the click";
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(tickWhileSending(), c.pieces.size() - 1) << "one piece a tick";
        QList<qsizetype> pieces;
        for (const QByteArray& piece : line.sentStrings) pieces << piece.size();
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_TRUE(line.sentText() == text);
        // One SENDSTRING per piece, and the message comes only after the last piece.
        EXPECT_EQ(actions(),
                  times("SENDSTRING", int(c.pieces.size())) + QStringList{"message chaine envoyé"});
    }
}

// A pseudo-terminal, or no port, holds nothing back: a tick then gives more
// than one piece, up to 64 KB.
TEST_F(LongSend, ALineThatHoldsNothingBackTakesManyPiecesATick) {
    // With no fake buffer the room never shrinks, so the click gives 128 pieces of 512, 65536
    // bytes, before the first tick.
    line.onCall = nullptr;
    window->TextEnvoi->setPlainText(QString::fromLatin1(letters(100000)));
    window->Command6->click();
    EXPECT_EQ(line.sentStrings.size(), 128);
    tickWhileSending();
    EXPECT_TRUE(line.sentText() == letters(100000));
    EXPECT_EQ(messages, QStringList{"chaine envoyé"});
}

TEST_F(LongSend, WaitsWhileTheLibraryHoldsAllItMayHold) {
    line.onCall = nullptr;
    // The library already holds all it may, so neither the click nor a tick gives it anything
    // until the buffer is emptied.
    line.outBuffer = sendQueuedMost;
    window->Command6->click();
    emit window->Timer1->timeout();
    EXPECT_TRUE(line.sentStrings.isEmpty());
    line.outBuffer = 0;
    tickWhileSending();
    EXPECT_TRUE(line.sentText() == text);
    EXPECT_EQ(messages, QStringList{"chaine envoyé"});
}

struct ClickCase {
    const char* name;
    std::function<void(TestCom&)> click;
    QStringList after; // the window's calls after the first piece (no lists filled)
};

class ClickDuringASend : public LongSend, public testing::WithParamInterface<ClickCase> {};

TEST_P(ClickDuringASend, IsQueuedBehindItOrStopsItFirst) {
    window->Command6->click();
    GetParam().click(*window);
    tickWhileSending();
    EXPECT_EQ(actions(), QStringList{"SENDSTRING"} + GetParam().after);
}

// With the default drain, the 788 bytes left after the first piece go as two more pieces, then the
// message.
QStringList restOfTheText() {
    return times("SENDSTRING", 2) + QStringList{"message chaine envoyé"};
}

QStringList codesOneTo255() {
    QStringList calls;
    for (int code = 1; code <= 255; ++code) calls << QStringLiteral("SENDBYTE %1").arg(code);
    return calls;
}

// For the second send, 276 bytes are still queued, so 236 fit at first; 236 + 512 + 512 + 40 make
// its 1300 bytes in four pieces. The clicks that stop the send leave only their own calls.
INSTANTIATE_TEST_SUITE_P(
    LongSend, ClickDuringASend,
    testing::Values(
        ClickCase{"EnvoyerUneChaineIsQueued", [](TestCom& w) { w.Command6->click(); },
                  // Its first piece fills the room the first's last left.
                  restOfTheText() + times("SENDSTRING", 4) + QStringList{"message chaine envoyé"}},
        ClickCase{"EnvoyerCodeIsQueued", [](TestCom& w) { w.Command1->click(); },
                  restOfTheText() + codesOneTo255() + QStringList{"message Code envoyé255"}},
        ClickCase{"XonIsQueued", [](TestCom& w) { w.Command21->click(); },
                  restOfTheText() + QStringList{"SENDBYTE 17"}},
        ClickCase{"XonXoffIsQueued", [](TestCom& w) { w.Command20->click(); },
                  restOfTheText() + QStringList{"SENDBYTE 1"}},
        ClickCase{"RecevoirUneChaineRunsAtOnce", [](TestCom& w) { w.Command7->click(); },
                  QStringList{"READSTRING", "INBUFFER", "message Buffer=0"} + restOfTheText()},
        ClickCase{"Com1StopsItFirst",
                  [](TestCom& w) { w.Option1->click(); },
                  {"CLOSECOM", "OPENCOM COM1,,,,", "TXD 1", "RTS 1", "DTR 1", "TIMEINIT"}},
        ClickCase{"ConnectCom2StopsItFirst",
                  [](TestCom& w) { w.Command16->click(); },
                  {"CLOSECOM", "OPENCOM COM2,,,,", "TXD 1", "RTS 1", "DTR 1", "TIMEINIT"}},
        ClickCase{"ClosecomStopsItFirst", [](TestCom& w) { w.Command14->click(); }, {"CLOSECOM"}},
        ClickCase{"ClosingTheWindowStopsIt", [](TestCom& w) { w.close(); }, {"CLOSECOM"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LongSend, AFileChosenDuringASendGoesBehindIt) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("a\nb\n");
    file.close();
    // The file chosen when mnuEnvoyer is triggered.
    chosenFile = file.fileName();
    window->Command6->click();
    window->mnuEnvoyer->trigger();
    EXPECT_EQ(actions(), QStringList{"SENDSTRING"} + restOfTheText() + times("SENDSTRING", 2));
    // The file's two lines arrive as two pieces that add "ab" after the text.
    EXPECT_TRUE(line.sentText() == text + "ab");
}

TEST_F(LongSend, ShowsItsProgressAfterAWhileAndStopsByTheMarkOrEscape) {
    window->show();
    window->activateWindow();
    // Escape reaches the window only once it is the active one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "a click on the mark");
        line.sentStrings.clear();
        messages.clear();
        window->Command6->click();
        QTest::qWait(100);
        EXPECT_TRUE(mark()->isHidden()) << "shown at once";
        EXPECT_TRUE(QTest::qWaitFor([this] { return mark()->isVisible(); }, 1000));
        // Only the first 512 bytes have gone when the mark appears.
        EXPECT_EQ(mark()->findChildren<QLabel*>().last()->text(), "Envoi : 512 / 1300 octets");
        if (byEscape)
            QTest::keyClick(window->TxtRecu, Qt::Key_Escape);
        else
            QTest::mouseClick(mark(), Qt::LeftButton);
        // Stopping reports how far the send got, and the mark hides at once.
        EXPECT_EQ(messages, QStringList{"Envoi arrêté après 512 octets sur 1300"});
        EXPECT_TRUE(mark()->isHidden());
        tickWhileSending();
        EXPECT_EQ(line.sentStrings.size(), 1) << "the rest went all the same";
    }
}

} // namespace
