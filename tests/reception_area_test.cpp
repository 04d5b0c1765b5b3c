// The reception area cuts long lines into display rows; its text, and what
// is copied out of it, stay exactly what was received and typed.
#include "reception_area.h"

#include "repaint_pacer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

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
             for (QChar c : text) area.appendCharacter(c);
             // Its text has them at once; the display at the next frame.
             EXPECT_EQ(area.toPlainText(), text);
             EXPECT_TRUE(QTest::qWaitFor([&] { return area.document()->characterCount() > 1; }));
         }},
    };
    for (const Case& c : cases) {
        ReceptionArea area(QString(), nullptr);
        c.fill(area, received);
        EXPECT_EQ(area.toPlainText(), received) << c.how;
        int longestRow = 0;
        for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next())
            longestRow = std::max(longestRow, b.length() - 1);
        EXPECT_EQ(longestRow, 256) << c.how;
        area.selectAll();
        area.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), received) << c.how;
        // A selection starting and ending inside rows.
        QTextCursor part(area.document());
        part.setPosition(250);
        part.setPosition(1300, QTextCursor::KeepAnchor); // four row breaks before it
        area.setTextCursor(part);
        area.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), received.mid(250, 1300 - 250 - 4)) << c.how;
    }
}

TEST(ReceptionArea, ALineTypedIntoALongLineStaysALine) {
    ReceptionArea area(letters(600), nullptr);
    QTextCursor typing(area.document());
    typing.setPosition(300); // the 300th character: one row break before it
    typing.insertText(QStringLiteral("X\nY"));
    area.appendCharacter(u'Z');
    EXPECT_EQ(area.toPlainText(), letters(600).insert(299, QStringLiteral("X\nY")) + u'Z');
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
             area.moveCursor(QTextCursor::End);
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
        const int blocks = area.document()->blockCount();
        for (QChar ch : QStringLiteral("more\nand more\n")) area.appendCharacter(ch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return area.document()->blockCount() == blocks + 2; }))
            << c.view;
        EXPECT_EQ(bar->value(), c.follows ? bar->maximum() : before) << c.view;
    }
}

TEST(ReceptionArea, ACharacterEveryMillisecondIsShownAtMost10TimesASecond) {
    ReceptionArea area(QString(), nullptr);
    int shows = 0;
    QObject::connect(area.document(), &QTextDocument::contentsChange, [&shows] { ++shows; });
    QTimer receiver;
    receiver.setTimerType(Qt::PreciseTimer);
    QObject::connect(&receiver, &QTimer::timeout, [&area] { area.appendCharacter(u'x'); });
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
        return QTest::qWaitFor(
            [&area] { return area.document()->characterCount() - 1 == area.toPlainText().size(); });
    };
    area.appendCharacter(u'a');
    EXPECT_LE(next->remainingTime(), frame) << "the first";
    ASSERT_TRUE(shownAll());
    QElapsedTimer sinceShown;
    sinceShown.start();
    area.appendCharacter(u'b');
    // Unless the machine held this test up for most of a tenth of a second.
    if (sinceShown.elapsed() < 50) {
        EXPECT_GT(next->remainingTime(), frame) << "right after a showing";
    }
    ASSERT_TRUE(shownAll());
    QTest::qWait(150);
    area.appendCharacter(u'c');
    EXPECT_LE(next->remainingTime(), frame) << "after a quiet spell";
}

// The area's bars are its own; paging with the vertical one still goes as
// in any text box.
TEST(ReceptionArea, PagingWithTheBarGoesAsInAnyTextBox) {
    QString lines;
    for (int i = 0; i < 100; ++i) lines += QStringLiteral("line %1\n").arg(i);
    ReceptionArea area(lines, nullptr);
    QPlainTextEdit plain(lines);
    for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(&area), &plain}) {
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->resize(300, 120);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QTextCursor caret(box->document()->findBlockByNumber(3));
        box->setTextCursor(caret);
        for (auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepAdd,
                            QAbstractSlider::SliderPageStepSub})
            box->verticalScrollBar()->triggerAction(action);
    }
    EXPECT_GT(plain.verticalScrollBar()->value(), 0);
    EXPECT_EQ(area.textCursor().blockNumber(), plain.textCursor().blockNumber());
    EXPECT_EQ(area.verticalScrollBar()->value(), plain.verticalScrollBar()->value());
}

} // namespace
