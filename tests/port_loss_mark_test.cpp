// The mark under TxtRecu's left end that tells of a port found gone, on the
// recording fake: the library's PORTOPEN turning to 0 under the window.
#include "marks/port_loss_mark.h"
#include "overlapping_siblings.h"
#include "panel_fixture.h"
#include "tool_tip.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace {

class PortLossMarkTest : public PanelFixture {
  protected:
    // The window's PortLossMark child, or null if it made none, which the loop below asserts
    // against.
    PortLossMark* mark() const { return window->findChild<PortLossMark*>(); }
    bool shown() const { return mark()->isVisibleTo(window.get()); }
    QString text() const {
        const QList<QLabel*> labels = mark()->findChildren<QLabel*>();
        // The mark's last label carries its text; this returns empty when the mark has no labels.
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
};

TEST_F(PortLossMarkTest, ShowsAPortFoundGoneUntilAPortIsOpened) {
    const struct Case {
        const char* what;
        std::function<void()> happens;
        bool shown;
        const char* text;
    } cases[] = {
        {"nothing", [] {}, false, ""},
        {"the port found gone", [this] { line.portOpen = 0; }, true, "COM2 perdu"},
        {"the port closed by CLOSECOM", [this] { window->Command14->click(); }, false, ""},
        {"the port found gone, then CONNECT COM2",
         [this] {
             line.portOpen = 0;
             // The mark reads the loss before the click, so the case tests what the click does to
             // a loss already shown.
             mark()->readState();
             window->Command16->click();
         },
         false, ""},
        {"the port found gone, then a CLOSECOM",
         [this] {
             line.portOpen = 0;
             mark()->readState();
             // Unlike CLOSECOM alone, a close that follows a loss leaves the mark shown.
             window->Command14->click();
         },
         true, "COM2 perdu"},
        {"the port found gone, then a failed opening of COM1",
         [this] {
             line.portOpen = 0;
             mark()->readState();
             // Opening COM1 fails, so no port was opened and the loss stays.
             line.openResult = 0;
             window->Option1->click();
         },
         true, "COM2 perdu"},
        {"the port found gone and reopened by the library",
         [this] {
             line.portOpen = 0;
             mark()->readState();
             // With PORTOPEN back at 2 by the final reading, the mark hides without any click.
             line.portOpen = 2;
         },
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts over: the window goes before the line it was built on is replaced, then
        // a new window is built and started on the fresh line.
        window.reset();
        line = RecordingLineIO();
        createWindow();
        window->startUp();
        ASSERT_NE(mark(), nullptr);
        c.happens();
        // One more reading, so the mark reflects whatever the case did.
        mark()->readState();
        EXPECT_EQ(shown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(PortLossMarkTest, AnOlderLibraryWithoutPortOpenShowsNoLoss) {
    line.portOpen = 0; // PORTOPEN's fallback, from the start
    window->startUp();
    mark()->readState();
    // A 0 present from the start is taken as a library without PORTOPEN, not as a loss.
    EXPECT_FALSE(shown());
}

TEST_F(PortLossMarkTest, TipNamesThePortAndDescribesItInFrenchWhenShown) {
    window->startUp();
    line.portOpen = 0;
    mark()->readState();
    // Set only after the mark is shown: the tip asks PORTINFO when it appears, which the single
    // recorded call confirms.
    line.portInfo[2] = "/dev/ttyUSB0\nnot present";
    const QString tip = toolTipShownBy(mark());
    EXPECT_TRUE(tip.startsWith("COM2 a été perdu")) << tip.toStdString();
    // The library's "not present" comes out as "absent", after a blank line.
    EXPECT_TRUE(tip.endsWith("\n\n/dev/ttyUSB0\nabsent")) << tip.toStdString();
    EXPECT_EQ(line.callsOf("PORTINFO"), QStringList({"PORTINFO 2"})) << "asked when shown";
}

TEST_F(PortLossMarkTest, ReadOnItsOwnTimerAtMostOnceASecondAndStopsAtClose) {
    const QList<QTimer*> timers = mark()->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_GE(timers[0]->interval(), 1000);
    window->startUp();
    line.portOpen = 0;
    // Fires the timer's timeout directly instead of waiting out its interval.
    ASSERT_TRUE(QMetaObject::invokeMethod(timers[0], "timeout", Qt::DirectConnection));
    EXPECT_TRUE(shown());
    window->close();
    EXPECT_FALSE(timers[0]->isActive());
}

TEST_F(PortLossMarkTest, StaysUnderTxtRecusLeftEndOverNothing) {
    window->startUp();
    line.portOpen = 0;
    mark()->readState();
    window->show();
    for (const int width : {900, 600, 1400}) {
        window->resize(width, window->height());
        // Lets the resize and layout happen before the geometries are read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        const QRect box = window->TxtRecu->geometry(), placed = mark()->geometry();
        EXPECT_EQ(placed.left(), box.left());
        EXPECT_GT(placed.top(), box.bottom());
        EXPECT_LE(placed.bottom(), mark()->parentWidget()->height()) << "inside the window";
        EXPECT_EQ(overlappingSiblings(mark()), QStringList());
    }
}

} // namespace
