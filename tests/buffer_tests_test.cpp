/*
 * Drives the panel's buffer buttons through PanelFixture's fake line and checks the messages and
 * line calls each one leaves.
 */
#include "panel_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace {

using BufferTests = PanelFixture;

TEST_F(BufferTests, CountsAreShownAsTheyCome) {
    for (int16_t value : {int16_t(0), int16_t(-3), int16_t(32767)}) {
        // All three counts take the same value, so each button's number is checked without telling
        // which count it reads; 0, -3 and 32767 cover zero, a negative and the int16 top.
        line.inBuffer = line.outBuffer = line.inputs = value;
        messages.clear();
        window->Command9->click();
        window->Command10->click();
        window->Command15->click();
        const QString number = QString::number(value);
        EXPECT_EQ(messages, QStringList({"Buffer=" + number, number, number}));
    }
}

TEST_F(BufferTests, BuffersizePassesTheScrollBarAndLabelsIt) {
    EXPECT_EQ(window->Label_BUFFERSIZE->text(), "BUFFERSIZE=BUFFERSIZE");
    for (int value : {0, 250}) {
        window->HScroll1->setValue(value);
        window->Command13->click();
        EXPECT_EQ(line.calls.last(), "BUFFERSIZE " + QString::number(value));
        EXPECT_EQ(window->Label_BUFFERSIZE->text(), QString::number(value) + " En octets");
    }
}

TEST_F(BufferTests, TimeoutsAndClearBufferShowNothing) {
    window->HScroll1->setValue(77);
    window->Command12->click();
    window->Command12->click();
    window->Command8->click();
    // The timeouts call carries 10 whatever the scroll bar holds, here 77.
    EXPECT_EQ(line.calls, QStringList({"TIMEOUTS 10", "TIMEOUTS 10", "CLEARBUFFER"}));
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
