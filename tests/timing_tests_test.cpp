/*
 * Tests the timing panel's buttons, timer and scroll bars against the recording line from
 * PanelFixture. The line logs each routine called, returns the timeRead and timeReadUs values, and
 * runs onCall during every call, which lets a test see the window's state at that moment. run
 * fires a named handler directly, so Timer3's tick is tested without waiting for it.
 */
#include "panel_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

using TimingTests = PanelFixture;

TEST_F(TimingTests, TheDisplayStartsOffAndShowsBothReadingsInOrder) {
    EXPECT_EQ(window->TIMEINIT_TXT->text(), "TIMEINIT");
    EXPECT_EQ(window->TIMEREADUS_TXT->text(), "TIMEREADUS");
    EXPECT_EQ(window->Command5->text(), "Go");
    EXPECT_FALSE(window->Timer3->isActive());
    EXPECT_EQ(window->Timer3->interval(), 10);

    window->Command5->click();
    EXPECT_EQ(window->Command5->text(), "Stop");
    EXPECT_TRUE(window->Timer3->isActive());
    // Go only starts the 10 ms timer; the first reading waits for a tick.
    EXPECT_EQ(window->TIMEINIT_TXT->text(), "TIMEINIT") << "nothing before the first tick";
    line.timeRead = 1234.5;
    line.timeReadUs = -17;
    QString boxWhenMicrosecondsRead;
    // Reading the box from inside the TIMEREADUS call proves the millisecond reading is shown
    // before the microsecond one is asked for.
    line.onCall = [&](const QString& call) {
        if (call == "TIMEREADUS") boxWhenMicrosecondsRead = window->TIMEINIT_TXT->text();
    };
    run("Timer3_Timer");
    EXPECT_EQ(line.calls, QStringList({"TIMEREAD", "TIMEREADUS"}));
    EXPECT_EQ(boxWhenMicrosecondsRead, "1234.5");
    EXPECT_EQ(window->TIMEREADUS_TXT->text(), "-17");

    window->TIMEINIT_TXT->setText("typed");
    run("Timer3_Timer");
    // While running, each tick overwrites whatever the user typed.
    EXPECT_EQ(window->TIMEINIT_TXT->text(), "1234.5") << "typed text is overwritten while running";

    window->Command5->click();
    EXPECT_EQ(window->Command5->text(), "Go");
    EXPECT_FALSE(window->Timer3->isActive());
    window->TIMEINIT_TXT->setText("kept");
    window->Command5->click();
    // Stopping and starting again touches neither the box nor TIMEINIT or TIMEINITUS.
    EXPECT_EQ(window->TIMEINIT_TXT->text(), "kept");
    EXPECT_TRUE(line.callsOf("TIMEINIT").isEmpty());
    EXPECT_TRUE(line.callsOf("TIMEINITUS").isEmpty());
}

TEST_F(TimingTests, ReadingsUseTheLocalesDecimalSeparator) {
    // The default locale set here is used for later formatting, so 2.25 is shown as "2,25".
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    line.timeRead = 2.25;
    run("Timer3_Timer");
    EXPECT_EQ(window->TIMEINIT_TXT->text(), "2,25");
}

TEST_F(TimingTests, RealtimeSwitchCallsNormaltimeFirst) {
    QStringList captionAtCall;
    line.onCall = [&](const QString&) { captionAtCall << window->Command4->text(); };
    for (int i = 0; i < 3; ++i) window->Command4->click();
    // Three clicks call NORMALTIME, REALTIME, NORMALTIME in turn, ending with the caption
    // NORMALTIME.
    EXPECT_EQ(line.calls, QStringList({"NORMALTIME", "REALTIME", "NORMALTIME"}));
    EXPECT_EQ(captionAtCall, QStringList({"REALTIME", "REALTIME", "REALTIME"}))
        << "NORMALTIME is called before its caption, REALTIME after its own";
    EXPECT_EQ(window->Command4->text(), "NORMALTIME");
}

TEST_F(TimingTests, DelayPassesTheScrollBarAndLabelsAfterwards) {
    for (int value : {0, 500, 1000}) {
        window->HScroll2->setValue(value);
        line.calls.clear();
        QString labelDuringDelay;
        line.onCall = [&](const QString&) { labelDuringDelay = window->Label_DELAY->text(); };
        const QString before = window->Label_DELAY->text();
        window->Command3->click();
        EXPECT_EQ(line.calls, QStringList{"DELAY " + QString::number(value)});
        // The label still shows its old text during the DELAY call and changes only after it
        // returns.
        EXPECT_EQ(labelDuringDelay, before);
        EXPECT_EQ(window->Label_DELAY->text(), QString::number(value) + " ms");
    }
}

TEST_F(TimingTests, OtherButtonsCallTheirRoutine) {
    window->HScroll2->setValue(700);
    window->Command18->click();
    window->Command11->click();
    window->Command19->click();
    // Command18 sends DELAYUS 0 even though HScroll2 is at 700.
    EXPECT_EQ(line.calls, QStringList({"DELAYUS 0", "TIMEINIT", "TIMEINITUS"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TimingTests, ScrollBarSteps) {
    struct Step {
        QScrollBar* bar;
        QAbstractSlider::SliderAction action;
        int moved;
    };
    // HScroll2 moves 100 per single step but only 1 per page step; HScroll1 moves 1 either way.
    const Step steps[] = {{window->HScroll2, QAbstractSlider::SliderSingleStepAdd, 100},
                          {window->HScroll2, QAbstractSlider::SliderPageStepAdd, 1},
                          {window->HScroll1, QAbstractSlider::SliderSingleStepAdd, 1},
                          {window->HScroll1, QAbstractSlider::SliderPageStepAdd, 1}};
    for (const Step& s : steps) {
        s.bar->setValue(0);
        s.bar->triggerAction(s.action);
        EXPECT_EQ(s.bar->value(), s.moved);
    }
    EXPECT_EQ(window->HScroll2->maximum(), 1000);
    EXPECT_EQ(window->HScroll1->maximum(), 250);
    // Moving the bars with triggerAction alone leaves the label at its initial text.
    EXPECT_EQ(window->Label_DELAY->text(), "DELAY=DELAY");
}

} // namespace
