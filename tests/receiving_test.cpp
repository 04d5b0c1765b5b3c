/*
 * Tests the receiver through PanelFixture's recording line. Command2 switches Timer2 on (emptying
 * TxtRecu) and off (writing "timer off"). Each Timer2 tick reads one value from the line, appends
 * what it stands for and pumps events. Command7 fetches a whole string.
 */
#include "panel_fixture.h"

#include <QPushButton>
#include <QTimer>

namespace {

using Receiving = PanelFixture;

TEST_F(Receiving, SwitchingOnEmptiesTheBoxAndOffWritesTimerOff) {
    EXPECT_FALSE(window->Timer2->isActive());
    window->Command2->click();
    EXPECT_TRUE(window->Timer2->isActive());
    EXPECT_EQ(window->TxtRecu->toPlainText(), "");
    window->Command2->click();
    EXPECT_FALSE(window->Timer2->isActive());
    EXPECT_EQ(window->TxtRecu->toPlainText(), "timer off");
    EXPECT_EQ(window->Command2->text(), "Recevoir Code");
    EXPECT_TRUE(line.calls.isEmpty());
}

TEST_F(Receiving, EachTickAppendsOneByteAndAlwaysPumps) {
    window->Command2->click();
    window->Timer2->stop();
    // Ten ticks take one value each. The values -1, 256 and -2 add nothing, 13 shows as ␍, 10 as a
    // newline, 0 as ␀ and 0xe9 as é.
    line.readBytes = {65, -1, 66, 256, -2, 67, 13, 10, 0, 0xe9};
    for (int i = 0; i < 10; ++i) run("Timer2_Timer");
    EXPECT_EQ(window->TxtRecu->toPlainText(), QString::fromUtf8("AB"
                                                                "C\u240D\n\u2400\u00e9"));
    EXPECT_EQ(pumps, 10);
}

TEST_F(Receiving, NothingWaitingLeavesTheBoxUntouched) {
    run("Timer2_Timer");
    run("Timer2_Timer");
    // With no bytes, the start-up text stays and the box is not marked modified.
    EXPECT_EQ(window->TxtRecu->toPlainText(), "Réception");
    EXPECT_EQ(window->TxtRecu->isModified(), false);
    EXPECT_EQ(pumps, 2);
}

TEST_F(Receiving, TypedTextStaysBeforeNewBytesWhateverTheCaret) {
    window->TxtRecu->setPlainText("typed\ntext");
    // The caret is put at the start, yet the byte still lands after all the text.
    window->TxtRecu->select(0, 0);
    line.readBytes = {'Z'};
    run("Timer2_Timer");
    EXPECT_EQ(window->TxtRecu->toPlainText(), "typed\ntextZ");
}

TEST_F(Receiving, AStringFetchShowsInbufferThenReplacesTheText) {
    window->Command2->click();
    line.readString = QByteArray("got\xe9", 4);
    line.inBuffer = 5;
    QString textWhileBoxOpen;
    line.onCall = [this, &textWhileBoxOpen](const QString& call) {
        if (call == "INBUFFER") textWhileBoxOpen = window->TxtRecu->toPlainText();
    };
    window->Command7->click();
    // The string is read first, and only then is the count asked and shown in the box.
    EXPECT_EQ(line.calls, QStringList({"READSTRING", "INBUFFER", "message Buffer=5"}));
    // The box is already empty when INBUFFER is called, while the count box is up.
    EXPECT_EQ(textWhileBoxOpen, "");
    EXPECT_EQ(window->TxtRecu->toPlainText(), QString::fromUtf8("got\u00e9"));
    EXPECT_TRUE(window->Timer2->isActive()) << "the receiver keeps running";
}

TEST_F(Receiving, AnEmptyFetchEmptiesTheBox) {
    window->Command7->click();
    EXPECT_EQ(messages, QStringList{"Buffer=0"});
    EXPECT_EQ(window->TxtRecu->toPlainText(), "");
}

} // namespace
