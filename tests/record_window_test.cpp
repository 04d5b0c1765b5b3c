// The record of the line's traffic as a user starts it from TxtRecu's menu
// and sees it stop, on a real X server with the window's timers running.
#include "marks/record_mark.h"
#include "shown_panel_fixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <functional>

namespace {

// Adds helpers on top of ShownPanelFixture's window and scripted line: one pops up TxtRecu's
// context menu, one finds a menu entry by its text, and one reads the mark's pixels.
class RecordOnScreen : public ShownPanelFixture {
  protected:
    // Asks for TxtRecu's menu as a right click does, and waits for it.
    QMenu* popUpMenu() {
        QWidget* viewport = window->TxtRecu->viewport();
        const QPoint at(20, 20);
        // The event's position is in viewport coordinates and its global position is the same
        // point mapped to the screen, so the menu opens where a click at (20, 20) would put it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QMenu* menu = nullptr;
        // Processes events until the active popup is a visible QMenu; if that never happens, the
        // helper answers null, which the tests assert against.
        const bool shown = QTest::qWaitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        });
        return shown ? menu : nullptr;
    }
    // Matches on a prefix, so the start entry is still found after its text gains the stop reason
    // in parentheses.
    static QAction* entry(QMenu& menu, const QString& start) {
        for (QAction* action : menu.actions())
            if (action->text().startsWith(start)) return action;
        return nullptr;
    }
    // Whether the mark, as the window shows it, has a pixel that `is`.
    bool markShows(const std::function<bool(QColor)>& is) const {
        const auto* mark = window->findChild<RecordMark*>();
        // Grabs the whole window over the mark's rectangle rather than the mark alone, so anything
        // drawn on top of the mark is in the image too.
        const QImage shown =
            window->grab(QRect(mark->mapTo(window.get(), QPoint()), mark->size())).toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (is(shown.pixelColor(x, y))) return true;
        return false;
    }
};

// Each channel has loose bounds. A yellow such as (230, 200, 0) fails red because of its green
// value and passes yellow.
bool red(QColor c) {
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}
bool yellow(QColor c) {
    return c.red() > 180 && c.green() > 150 && c.blue() < 100;
}

TEST_F(RecordOnScreen, StartedFromThePoppedUpMenuAndStoppedByAFullDiskWithoutABox) {
    QTemporaryDir folder;
    chosenSaveFile = folder.filePath("trafic.pcapng");
    auto* mark = window->findChild<RecordMark*>();
    ASSERT_NE(mark, nullptr);
    // Started so the line's ticks, seen as CTS reads, go on during the recording; the check after
    // the disk fills counts them.
    window->Timer1->start();

    QMenu* menu = popUpMenu();
    ASSERT_NE(menu, nullptr);
    QAction* start = entry(*menu, QStringLiteral("Enregistrer le trafic de la ligne…"));
    ASSERT_NE(start, nullptr);
    menu->setActiveAction(start);
    QTest::keyClick(menu, Qt::Key_Return);
    // The scripted RECORD answers 1 by default and then creates the file, so once the call is seen
    // the file check can follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line.callsOf("RECORD").isEmpty(); }));
    EXPECT_EQ(line.callsOf("RECORD").size(), 1);
    EXPECT_TRUE(QFileInfo(chosenSaveFile).isFile()) << "the record took the chosen name";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->isVisible(); }));
    EXPECT_TRUE(markShows(red)) << "the red dot";

    // The disk fills: the mark's own timer finds it, while the ticks go on.
    line.recordState = -ENOSPC;
    const qsizetype ticks = line.callsOf("CTS").size();
    const auto markText = [&] { return mark->findChildren<QLabel*>().at(1)->text(); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return markText() == QStringLiteral("Enregistrement arrêté : disque plein"); },
        5000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // Gives Timer1 time to tick again before the CTS count is compared.
    QTest::qWait(20);
    EXPECT_GT(line.callsOf("CTS").size(), ticks) << "Timer1 kept ticking";
    EXPECT_EQ(mark->visibleRegion(), QRegion(mark->rect())) << "nothing covers it";
    EXPECT_TRUE(markShows(yellow)) << "the warning sign";
    EXPECT_FALSE(markShows(red));

    menu = popUpMenu();
    ASSERT_NE(menu, nullptr);
    start = entry(*menu, QStringLiteral("Enregistrer le trafic de la ligne…"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "Enregistrer le trafic de la ligne… (arrêté : disque plein)");
    QAction* stop = entry(*menu, QStringLiteral("Arrêter l'enregistrement"));
    ASSERT_NE(stop, nullptr);
    // Stop is greyed out because the recording has already ended.
    EXPECT_FALSE(stop->isEnabled());
    // Closes the menu so no popup is left open after the test.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

} // namespace
