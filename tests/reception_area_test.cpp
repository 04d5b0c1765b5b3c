// The reception area shows long lines as several display rows; its text, and
// what is copied out of it, stay exactly what was received and typed.
#include "text_boxes/reception_area.h"

#include "text_boxes/repaint_pacer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

QString letters(int size) {
    QString text;
    for (int i = 0; i < size; ++i) text += QChar(char16_t(u'a' + i % 26));
    return text;
}

TEST(ReceptionArea, TextAndCopyJoinTheRowsOfLongLines) {
    const QString received = letters(1000) + u'\n' + letters(300) + u'\n' + u'\n' + letters(5);
    struct Case {
        const char* how;
        void (*fill)(ReceptionArea&, const QString&);
    };
    const Case cases[] = {
        {"set whole", [](ReceptionArea& area, const QString& text) { area.setPlainText(text); }},
        {"appended one by one",
         [](ReceptionArea& area, const QString& text) {
             area.setPlainText(QString());
             for (char c : text.toLatin1()) area.appendByte(static_cast<unsigned char>(c));
             // Its text has them at once; the display at the next frame.
             EXPECT_EQ(area.toPlainText(), text);
             EXPECT_TRUE(QTest::qWaitFor([&] { return area.shownSize() == text.size(); }));
         }},
    };
    for (const Case& c : cases) {
        ReceptionArea area(QString(), nullptr);
        c.fill(area, received);
        EXPECT_EQ(area.toPlainText(), received) << c.how;
        qsizetype longestRow = 0;
        for (qint64 row = area.store().rowStart(0); row >= 0; row = area.store().nextRow(row))
            longestRow = std::max(longestRow, area.store().rowAt(row).size());
        EXPECT_EQ(longestRow, 256) << c.how;
        area.selectAll();
        area.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), received) << c.how;
        // A selection starting and ending inside rows.
        area.select(250, 1300);
        area.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), received.mid(250, 1300 - 250)) << c.how;
    }
}

TEST(ReceptionArea, ALineTypedIntoALongLineStaysALine) {
    ReceptionArea area(letters(600), nullptr);
    area.select(299, 299); // on the second row
    QTest::keyClicks(&area, QStringLiteral("X"));
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, QStringLiteral("Y"));
    area.appendByte('Z');
    EXPECT_EQ(area.toPlainText(), letters(600).insert(299, QStringLiteral("X\nY")) + u'Z');
}

// Where an input method is told the caret is, and where a row is, in the box.
int caretTop(ReceptionArea& area) {
    return static_cast<QWidget&>(area).inputMethodQuery(Qt::ImCursorRectangle).toRect().top();
}
int rowTop(const ReceptionArea& area, qint64 row) {
    return area.viewport()->mapTo(&area, area.pointOf(area.store().rowStart(row))).y();
}

// On a line of 600 characters, shown as rows of 256, 256 and 88: Home and End
// go to the ends of the row the caret shows on, as in any text editor. The end
// of a full row is the next row's start; the caret there stays on its row.
TEST(ReceptionArea, HomeAndEndKeepToTheRowTheCaretIsOn) {
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case {
        const char* keys;
        Keys presses;
        qint64 caret;
        qint64 anchor;
        qint64 row; // the row the caret shows on
    };
    const Case cases[] = {
        {"End", {{Qt::Key_End, none}}, 256, 256, 0},
        {"End, End", {{Qt::Key_End, none}, {Qt::Key_End, none}}, 256, 256, 0},
        {"End, Home", {{Qt::Key_End, none}, {Qt::Key_Home, none}}, 0, 0, 0},
        {"Down, End, Home",
         {{Qt::Key_Down, none}, {Qt::Key_End, none}, {Qt::Key_Home, none}},
         256,
         256,
         1},
        {"End, Down", {{Qt::Key_End, none}, {Qt::Key_Down, none}}, 512, 512, 1},
        {"End, Down, Up",
         {{Qt::Key_End, none}, {Qt::Key_Down, none}, {Qt::Key_Up, none}},
         256,
         256,
         0},
        {"Shift+End, Shift+Home",
         {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Home, Qt::ShiftModifier}},
         0,
         0,
         0},
        {"Shift+End, Shift+End",
         {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_End, Qt::ShiftModifier}},
         256,
         0,
         0},
        {"End, Right", {{Qt::Key_End, none}, {Qt::Key_Right, none}}, 257, 257, 1},
        {"Ctrl+End, Home, End",
         {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, none}, {Qt::Key_End, none}},
         600,
         600,
         2},
    };
    for (const Case& c : cases) {
        // One letter throughout: a column is at the same x on every row.
        ReceptionArea area(QString(600, u'x'), nullptr);
        area.resize(400, 200);
        for (const auto& [key, modifiers] : c.presses) QTest::keyClick(&area, key, modifiers);
        EXPECT_EQ(area.caretPosition(), c.caret) << c.keys;
        EXPECT_EQ(area.anchorPosition(), c.anchor) << c.keys;
        EXPECT_EQ(caretTop(area), rowTop(area, c.row)) << c.keys;
    }
    // A text set puts the caret at its start, on the first row.
    ReceptionArea area(QString(600, u'x'), nullptr);
    QTest::keyClick(&area, Qt::Key_End);
    area.setPlainText(QString(600, u'y'));
    EXPECT_EQ(caretTop(area), rowTop(area, 0));
}

// A click past the end of a full row puts the caret at its end, on that row.
TEST(ReceptionArea, AClickPastAFullRowsEndLeavesTheCaretOnIt) {
    ReceptionArea area(letters(600), nullptr);
    // Small enough that a row fits in the view.
    QFont tiny = area.font();
    tiny.setPixelSize(2);
    area.setFont(tiny);
    area.resize(600, 200);
    const QPoint pastFirstRow = area.pointOf(255) + QPoint(40, area.fontMetrics().height() / 2);
    ASSERT_LT(pastFirstRow.x(), area.viewport()->width());
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, pastFirstRow);
    EXPECT_EQ(area.caretPosition(), 256);
    QTest::keyClick(&area, Qt::Key_Home);
    EXPECT_EQ(area.caretPosition(), 0);
}

TEST(ReceptionArea, AViewAtTheEndFollowsNewRowsAndOneScrolledBackStays) {
    QString lines;
    for (int i = 0; i < 30; ++i) lines += QStringLiteral("line %1\n").arg(i);
    struct Case {
        const char* view;
        bool follows;
        void (*place)(ReceptionArea&);
    };
    const Case cases[] = {
        {"at the end", true,
         [](ReceptionArea& area) {
             area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
         }},
        // Return scrolls only as far as the caret's row, which leaves the
        // bar short of its end.
        {"a line typed at the end", true,
         [](ReceptionArea& area) {
             area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
             area.select(area.store().size(), area.store().size());
             QTest::keyClicks(&area, QStringLiteral("typed"));
             QTest::keyClick(&area, Qt::Key_Return);
         }},
        {"scrolled back", false,
         [](ReceptionArea& area) { area.verticalScrollBar()->setValue(3); }},
    };
    for (const Case& c : cases) {
        ReceptionArea area(lines, nullptr);
        area.resize(300, 80);
        area.show();
        QScrollBar* bar = area.verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10; })) << c.view;
        c.place(area);
        const int before = bar->value();
        for (char ch : QByteArray("more\nand more\n")) area.appendByte(ch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return area.shownSize() == area.store().size(); }))
            << c.view;
        EXPECT_EQ(bar->value(), c.follows ? bar->maximum() : before) << c.view;
    }
}

TEST(ReceptionArea, ACharacterEveryMillisecondIsShownAtMost10TimesASecond) {
    ReceptionArea area(QString(), nullptr);
    int shows = 0;
    const auto* next = area.findChild<QTimer*>(QStringLiteral("next showing"));
    ASSERT_NE(next, nullptr);
    QObject::connect(next, &QTimer::timeout, [&shows] { ++shows; });
    QTimer receiver;
    receiver.setTimerType(Qt::PreciseTimer);
    QObject::connect(&receiver, &QTimer::timeout, [&area] { area.appendByte('x'); });
    QElapsedTimer elapsed;
    elapsed.start();
    receiver.start(1);
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    receiver.stop();
    EXPECT_LE(shows, int(elapsed.elapsed() * 10 / 1000) + 2);
    EXPECT_GE(shows, 2) << "shown while they come, not only at the end";
}

TEST(ReceptionArea, ACharacterAfterAQuietSpellShowsAtTheNextFrameOneRightAfterAShowingWaits) {
    ReceptionArea area(QString(), nullptr);
    const auto* next = area.findChild<QTimer*>(QStringLiteral("next showing"));
    ASSERT_NE(next, nullptr);
    const int frame = displayFrameMs(&area);
    const auto shownAll = [&area] {
        return QTest::qWaitFor([&area] { return area.shownSize() == area.store().size(); });
    };
    area.appendByte('a');
    EXPECT_LE(next->remainingTime(), frame) << "the first";
    ASSERT_TRUE(shownAll());
    QElapsedTimer sinceShown;
    sinceShown.start();
    area.appendByte('b');
    // Unless the machine held this test up for most of a tenth of a second.
    if (sinceShown.elapsed() < 50) {
        EXPECT_GT(next->remainingTime(), frame) << "right after a showing";
    }
    ASSERT_TRUE(shownAll());
    QTest::qWait(150);
    area.appendByte('c');
    EXPECT_LE(next->remainingTime(), frame) << "after a quiet spell";
}

// Paging with the vertical bar goes as in any text box: a page of rows, the
// caret left where it was.
TEST(ReceptionArea, PagingWithTheBarGoesAsInAnyTextBox) {
    QString lines;
    for (int i = 0; i < 100; ++i) lines += QStringLiteral("line %1\n").arg(i);
    ReceptionArea area(lines, nullptr);
    QPlainTextEdit plain(lines);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the same height of text
    for (QAbstractScrollArea* box :
         {static_cast<QAbstractScrollArea*>(&area), static_cast<QAbstractScrollArea*>(&plain)}) {
        box->resize(300, 120);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    }
    area.select(area.store().rowStart(3), area.store().rowStart(3));
    plain.setTextCursor(QTextCursor(plain.document()->findBlockByNumber(3)));
    for (QAbstractScrollArea* box :
         {static_cast<QAbstractScrollArea*>(&area), static_cast<QAbstractScrollArea*>(&plain)})
        for (auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepAdd,
                            QAbstractSlider::SliderPageStepSub})
            box->verticalScrollBar()->triggerAction(action);
    EXPECT_GT(plain.verticalScrollBar()->value(), 0);
    EXPECT_EQ(area.store().rowOf(area.caretPosition()), plain.textCursor().blockNumber());
    EXPECT_EQ(area.verticalScrollBar()->value(), plain.verticalScrollBar()->value());
}

} // namespace
