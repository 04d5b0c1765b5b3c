// The received text as engineers read a line, on a real X server: rows of
// bytes in hexadecimal, stamps from a clock the test sets, the window's own
// sends among the received bytes; what is copied and saved; the caret and
// the top row kept across a switch; the pixels against a box that never
// showed anything.
#include "event_wait.h"
#include "fresh_area.h"
#include "screen_picture.h"
#include "shown_panel_fixture.h"
#include "text_boxes/reception_area.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

namespace {

// 14:03:07.125 today, local time.
const qint64 at14h03 = QDateTime(QDate::currentDate(), QTime(14, 3, 7, 125)).toMSecsSinceEpoch();

class ReceptionViews : public ShownPanelFixture {
  protected:
    void SetUp() override {
        ShownPanelFixture::SetUp();
        area = window->TxtRecu;
        area->setClock([this] { return now; });
        // The receiver on and the box emptied, ticking by hand.
        window->Command2->click();
        window->Timer2->stop();
        area->setFocus();
    }
    void receive(const QByteArray& bytes) {
        for (char b : bytes) line.readBytes.push_back(int16_t(static_cast<unsigned char>(b)));
        for (qsizetype i = 0; i < bytes.size(); ++i) run("Timer2_Timer");
    }
    void setModes(bool hex, bool stamps, bool sent) { area->setModes({hex, stamps, sent}); }
    // Every byte and send taken into the view.
    void shown() {
        const auto* next = area->findChild<QTimer*>(QStringLiteral("next showing"));
        ASSERT_TRUE(runEventsUntil([next] { return !next->isActive(); }, 5000));
    }
    QStringList rows() {
        shown();
        QStringList texts;
        for (qint64 row = 0; row < area->view()->rowCount(); ++row)
            texts << area->view()->rowText(row);
        return texts;
    }
    QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text().section(u'\t', 0, 0) == text) return action;
            if (action->menu())
                if (QAction* inner = entry(*action->menu(), text)) return inner;
        }
        return nullptr;
    }
    // Chooses an entry of the menu the user meets: the view's while a mode
    // is on.
    void choose(const QString& text) {
        std::unique_ptr<QMenu> menu(area->modes().any() ? area->view()->createContextMenu()
                                                        : area->createContextMenu());
        QAction* action = entry(*menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }
    QByteArray saved(const QString& entryText) {
        QTemporaryDir folder;
        chosenSaveFile = folder.filePath(QStringLiteral("saved"));
        choose(entryText);
        QFile file(chosenSaveFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not saved)");
    }

    ReceptionArea* area = nullptr;
    qint64 now = at14h03;
};

QByteArray everyByte() {
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += char(byte);
    return bytes;
}

TEST_F(ReceptionViews, TheMenuSwitchesEachViewAndBackToTheBoxUnchanged) {
    receive("ab\ncd");
    const QString text = area->toPlainText();
    for (const char* name : {"Hexadécimal", "Horodatage", "Octets envoyés"}) {
        SCOPED_TRACE(name);
        choose(QString::fromUtf8(name));
        EXPECT_TRUE(area->view()->isVisible());
        EXPECT_TRUE(area->view()->hasFocus()) << "the keys go to the view";
        choose(QString::fromUtf8(name));
        EXPECT_FALSE(area->modes().any());
        EXPECT_FALSE(area->view()->isVisible());
        EXPECT_EQ(area->toPlainText(), text);
        EXPECT_EQ(area->marks().heldBytes(), 0) << "nothing kept with every entry off";
    }
}

TEST_F(ReceptionViews, HexRowsShowEveryByteWithItsOffsetAndText) {
    receive(everyByte() + "Hello");
    setModes(true, false, false);
    const QStringList shown = rows();
    ASSERT_EQ(shown.size(), 17) << "no row ends at a line break; a gap only";
    for (int row = 0; row < 17; ++row)
        EXPECT_TRUE(shown[row].startsWith(QStringLiteral("%1  ").arg(row * 16, 8, 16, QChar(u'0'))))
            << shown[row].toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f "
                                       " |␀␁␂␃␄␅␆␇␈␉␊␋␌␍␎␏|"));
    EXPECT_EQ(shown[2], QStringLiteral("00000020  20 21 22 23 24 25 26 27  28 29 2a 2b 2c 2d 2e 2f "
                                       " | !\"#$%&'()*+,-./|"));
    EXPECT_EQ(shown[7], QStringLiteral("00000070  70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f "
                                       " |pqrstuvwxyz{|}~␡|"));
    EXPECT_EQ(shown[15],
              QStringLiteral("000000f0  f0 f1 f2 f3 f4 f5 f6 f7  f8 f9 fa fb fc fd fe ff "
                             " |ðñòóôõö÷øùúûüýþÿ|"));
    EXPECT_EQ(shown[16], "00000100  48 65 6c 6c 6f" + QString(36, u' ') + "|Hello|");

    // A copy gives the rows as shown; the save gives the bytes that came.
    area->view()->selectRows(15, 16);
    QTest::keyClick(area->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), shown[15] + u'\n' + shown[16]);
    EXPECT_EQ(saved(QStringLiteral("Enregistrer la réception…")), everyByte() + "Hello");
    EXPECT_EQ(saved(QStringLiteral("Enregistrer ce qui est affiché…")),
              (shown.join(u'\n') + u'\n').toUtf8());
    EXPECT_EQ(area->toPlainText().size(), 256 + 5) << "the text itself unchanged";
    // With every entry off, what is shown is the text.
    setModes(false, false, false);
    EXPECT_EQ(saved(QStringLiteral("Enregistrer ce qui est affiché…")),
              area->toPlainText().toUtf8());
}

TEST_F(ReceptionViews, StampsMarkRowsBeginningAfterAPauseWithTheTimeTheyWereRead) {
    setModes(false, true, false);
    const auto at = [this](qint64 ms, const QByteArray& bytes) {
        now = at14h03 + ms;
        receive(bytes);
    };
    at(0, "line one\n");
    at(5, "line two\rthree\r\n"); // after a line break, and a CR alone
    at(30, "ab");                 // bytes read 25 ms apart: a gap
    at(55, "c");
    at(56, "d"); // 1 ms later: the same row
    EXPECT_EQ(rows(), QStringList({"14:03:07.125 line one", "14:03:07.130 line two␍",
                                   "14:03:07.130 three␍", "14:03:07.155 ab", "14:03:07.180 cd"}));
    // The stamp's tip says it is when the byte was read.
    const QPoint onStamp(6, area->view()->fontMetrics().height() / 2 + 4);
    QHelpEvent help(QEvent::ToolTip, onStamp, area->view()->viewport()->mapToGlobal(onStamp));
    QApplication::sendEvent(area->view()->viewport(), &help);
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("lu à 14:03:07.125 ")))
        << QToolTip::text().toStdString();
    // "Recevoir Code" sets the text anew: its rows and stamps go with it.
    window->Command2->click();
    window->Timer2->stop();
    EXPECT_TRUE(rows().isEmpty());
    setModes(true, true, false);
    at(1000, "\x01\n\x02");
    at(1030, "\x03");
    EXPECT_EQ(rows(), QStringList({"14:03:08.125 00000000  01 0a 02" + QString(42, u' ') + "|␁␊␂|",
                                   "14:03:08.155 00000003  03" + QString(48, u' ') + "|␃|"}))
        << "rows of bytes end at gaps, not at line breaks";
}

TEST_F(ReceptionViews, WhatTheWindowSendsShowsAmongTheReceivedBytesInTheirOrder) {
    setModes(false, false, true);
    receive("ab");
    window->Command21->click(); // XON
    window->TextEnvoi->setPlainText(QStringLiteral("hi"));
    window->Command6->click();
    receive("cd");
    now += 1000;
    window->Command6->click();
    EXPECT_EQ(rows(), QStringList({"  ab", "→ ␑hi", "  cd", "→ hi"}));
    EXPECT_EQ(area->toPlainText(), "abcd") << "never in the text";
    EXPECT_EQ(saved(QStringLiteral("Enregistrer la réception…")), "abcd");
    // "Recevoir une chaine" sets the text anew: the sends it annotated go.
    line.readString = "fetched";
    window->Command7->click();
    EXPECT_EQ(rows(), QStringList({"  fetched"}));
    // Turned off, it keeps nothing: what is sent meanwhile never shows.
    setModes(true, false, false);
    window->Command6->click();
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(area->marks().sentBytes(), "");
}

TEST_F(ReceptionViews, ASwitchKeepsTheCaretsByteAndTheTopRowsByteInView) {
    QByteArray lines;
    for (int i = 0; i < 300; ++i) lines += "line " + QByteArray::number(i) + " of the text\n";
    receive(lines);
    shown();
    const qint64 caret = lines.indexOf("line 150 ") + 3;
    area->select(caret, caret);
    area->verticalScrollBar()->setValue(140);
    const qint64 topByte = area->store().rowStart(140);
    for (const ReceptionModes modes :
         {ReceptionModes{true, false, false}, ReceptionModes{false, true, false},
          ReceptionModes{true, true, true}, ReceptionModes{}}) {
        SCOPED_TRACE(QStringLiteral("hex %1, stamps %2, sent %3")
                         .arg(modes.hex)
                         .arg(modes.stamps)
                         .arg(modes.sent)
                         .toStdString());
        area->setModes(modes);
        if (!modes.any()) break;
        const auto offset = [](qint64 byte) {
            return QStringLiteral("%1  ").arg(byte / 16 * 16, 8, 16, QChar(u'0'));
        };
        const QString caretRow = area->view()->rowText(area->view()->caretRow());
        EXPECT_TRUE(caretRow.contains(modes.hex ? offset(caret) : QStringLiteral("line 150 ")))
            << caretRow.toStdString();
        const QString topRow = area->view()->rowText(area->view()->verticalScrollBar()->value());
        EXPECT_TRUE(
            topRow.contains(modes.hex ? offset(topByte) : QStringLiteral("line 140 of the text")))
            << topRow.toStdString();
    }
    EXPECT_EQ(area->caretPosition(), caret);
    EXPECT_EQ(area->verticalScrollBar()->value(), 140);
}

// What the screen shows of each view after bytes came a showing at a time,
// sends among them and a gap, is what a box that never showed anything
// shows of the same bytes: rows laid out a showing at a time, and only the
// rows a showing changed painted, make the view as a whole laid out.
TEST_F(ReceptionViews, EachViewOnScreenIsTheViewOfTheBytesAsTheyAreNow) {
    struct Step {
        qint64 ms;
        QByteArray received, sent;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 30; ++i)
        steps.push_back({i * 5, "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\r"), {}});
    steps.push_back({200, {}, "ping\r\n"});
    steps.push_back({200, "\x01\x02pong\r\n", {}});
    steps.push_back({260, QByteArray(40, 'x'), {}});
    steps.push_back({300, "\x7f\xa0\x81 after a gap", {}});
    const auto play = [](ReceptionArea& box, qint64& clock, const Step& step) {
        clock = at14h03 + step.ms;
        for (char b : step.received) box.appendByte(static_cast<unsigned char>(b));
        box.appendSent(step.sent);
    };
    window->TextEnvoi->setFocus(); // no caret in the view
    for (const ReceptionModes modes :
         {ReceptionModes{true, false, false}, ReceptionModes{false, true, false},
          ReceptionModes{false, false, true}, ReceptionModes{true, true, true}}) {
        const std::string name = QStringLiteral("hex %1, stamps %2, sent %3")
                                     .arg(modes.hex)
                                     .arg(modes.stamps)
                                     .arg(modes.sent)
                                     .toStdString();
        SCOPED_TRACE(name);
        window->Command2->click(); // emptied
        window->Timer2->stop();
        area->setModes(modes);
        for (const Step& step : steps) {
            play(*area, now, step);
            shown();
        }
        QScrollBar* bar = area->view()->verticalScrollBar();
        ASSERT_EQ(bar->value(), bar->maximum()) << "the view follows the end";

        const std::unique_ptr<ReceptionArea> box = freshAreaLike(*area);
        ReceptionArea& fresh = *box;
        qint64 freshClock = 0;
        fresh.setClock([&freshClock] { return freshClock; });
        fresh.setModes(modes);
        for (const Step& step : steps) play(fresh, freshClock, step);
        const auto* next = fresh.findChild<QTimer*>(QStringLiteral("next showing"));
        ASSERT_TRUE(runEventsUntil([next] { return !next->isActive(); }, 5000));
        fresh.view()->verticalScrollBar()->setValue(bar->value());
        // The rows' widths are known once painted.
        fresh.view()->viewport()->grab();
        QCoreApplication::processEvents();
        const QImage expected =
            fresh.view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        const bool same = showsOnScreen(area->view()->viewport(), expected,
                                        QString::fromStdString("view " + name));
        EXPECT_TRUE(same) << "pictures in " << QDir::tempPath().toStdString();
        area->setModes({});
    }
}

} // namespace
