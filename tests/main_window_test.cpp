/*
 * Tests the panel's main window against the recording fake of PanelFixture. It covers the order of
 * library calls and messages at start-up, how the OPENCOM settings text is joined from the four
 * lists, and what connecting, Command14 and closing the window call. It also checks the designed
 * size, fonts and texts, and that the message box keeps timers ticking. The expected lists include
 * "message …" entries next to the library calls, so one list shows how calls and boxes interleave.
 * Most tests run startUp, then clear line.calls so that only the action under test is compared.
 */
#include "panel_fixture.h"

#include "common/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using MainWindow = PanelFixture;

// openResults queues the results of successive OPENCOM calls in the fake; calls is the whole
// expected sequence, and option1Selected is the port button that should end checked.
struct StartUpCase {
    const char* name;
    std::vector<int16_t> openResults;
    QStringList calls;
    bool option1Selected;
    friend void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }
};

class StartUp : public PanelFixture, public testing::WithParamInterface<StartUpCase> {};

// The four calls that the expected lists show after each connection attempt: the outputs switched
// on, then TIMEINIT.
const QStringList outputsOn = {"TXD 1", "RTS 1", "DTR 1", "TIMEINIT"};

// Exactly one of the two port buttons must end checked, so Option2 is compared with the negation
// of option1Selected.
TEST_P(StartUp, CallsAndMessagesInOrder) {
    for (int16_t r : GetParam().openResults) line.openResults.push_back(r);
    window->startUp();
    EXPECT_EQ(line.calls, GetParam().calls);
    EXPECT_EQ(window->Option1->isChecked(), GetParam().option1Selected);
    EXPECT_EQ(window->Option2->isChecked(), !GetParam().option1Selected);
}

// Traced: a non-zero COM2 result keeps COM2, with one set of outputs and Option2 checked. With 0,
// 1, 1, COM1 is tried, closed and opened again, with outputs twice and Option1 checked. With three
// zeros, "COM1 non prêt" follows the third OPENCOM, then outputs, then "COM Interface Error", then
// outputs again.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, StartUp,
    testing::Values(
        StartUpCase{"Com2Opens", {2}, QStringList{"OPENCOM COM2,9600,N,8,1"} + outputsOn, false},
        StartUpCase{"Com2FailsCom1Opens",
                    {0, 1, 1},
                    QStringList{"OPENCOM COM2,9600,N,8,1", "OPENCOM COM1,9600,N,8,1", "CLOSECOM",
                                "OPENCOM COM1,9600,N,8,1"} +
                        outputsOn + outputsOn,
                    true},
        StartUpCase{"BothFail",
                    {0, 0, 0},
                    QStringList{"OPENCOM COM2,9600,N,8,1", "OPENCOM COM1,9600,N,8,1", "CLOSECOM",
                                "OPENCOM COM1,9600,N,8,1", "message COM1 non prêt"} +
                        outputsOn + QStringList{"message COM Interface Error"} + outputsOn,
                    true}),
    [](const auto& p) { return std::string(p.param.name); });

// edit changes the lists after start-up; expected is the text that must follow "OPENCOM " on the
// reconnection.
struct SettingsCase {
    const char* name;
    std::function<void(TestCom&)> edit;
    const char* expected;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class LineSettingsText : public PanelFixture, public testing::WithParamInterface<SettingsCase> {};

// Clicking Option2 reconnects COM2, and its OPENCOM text is "COM2" followed by the four list texts
// joined by commas as they stand. An emptied speed leaves an empty field, and typed blanks and
// commas pass through, so the text can hold more than five fields.
TEST_P(LineSettingsText, JoinsTheListTextsUnchanged) {
    window->startUp();
    GetParam().edit(*window);
    line.calls.clear();
    window->Option2->click();
    ASSERT_FALSE(line.callsOf("OPENCOM").isEmpty());
    EXPECT_EQ(line.callsOf("OPENCOM").first(), QStringLiteral("OPENCOM ") + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, LineSettingsText,
    testing::Values(
        SettingsCase{"AtStartUp", [](TestCom&) {}, "COM2,9600,N,8,1"},
        SettingsCase{"EmptiedList", [](TestCom& w) { w.Vitesse->setEditText(""); }, "COM2,,N,8,1"},
        SettingsCase{"TypedBlanksAndCommas", [](TestCom& w) { w.Parite->setEditText(" E, x "); },
                     "COM2,9600, E, x ,8,1"},
        SettingsCase{"PickedEntries",
                     [](TestCom& w) {
                         // Index 9 of Vitesse is 115200, index 0 of Taille is 5 and index 1 of
                         // BitStop is 1.5, by the order checked in ListsHoldTheirEntriesInOrder.
                         w.Vitesse->setCurrentIndex(9);
                         w.Taille->setCurrentIndex(0);
                         w.BitStop->setCurrentIndex(1);
                     },
                     "COM2,115200,N,5,1.5"}),
    [](const auto& p) { return std::string(p.param.name); });

// The window is created again under the French default locale, so BitStop shows "1,5". Because the
// texts are joined unchanged, the result ends "8,1,5" and has six comma-separated fields.
TEST_F(MainWindow, UnderACommaLocaleOnePointFiveGivesSixFields) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    createWindow();
    window->startUp();
    window->BitStop->setCurrentIndex(1);
    EXPECT_EQ(window->BitStop->currentText(), "1,5");
    line.calls.clear();
    window->Command16->click();
    EXPECT_EQ(line.callsOf("OPENCOM"), QStringList{"OPENCOM COM2,9600,N,8,1,5"});
}

// initialisation_listes is called on its own, without startUp, to see only what it puts in the
// lists.
TEST_F(MainWindow, ListsHoldTheirEntriesInOrder) {
    window->initialisation_listes();
    const auto entries = [](QComboBox* list) {
        QStringList all;
        for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
        return all;
    };
    EXPECT_EQ(entries(window->Vitesse).join(' '),
              "110 300 1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600");
    EXPECT_EQ(entries(window->Parite).join(' '), "N E O M S");
    EXPECT_EQ(entries(window->Taille).join(' '), "5 6 7 8");
    EXPECT_EQ(entries(window->BitStop).join(' '), "1 1.5 2");
    EXPECT_TRUE(window->Vitesse->isEditable());
}

// With every OPENCOM failing, a click on Option1 closes the port, tries COM1 and shows one
// message, then still sends the four output calls.
TEST_F(MainWindow, AFailedConnectReportsOnceAndStillSwitchesTheOutputsOn) {
    window->startUp();
    line.calls.clear();
    line.openResult = 0;
    window->Option1->click();
    EXPECT_EQ(line.calls,
              QStringList({"CLOSECOM", "OPENCOM COM1,9600,N,8,1", "message COM1 non prêt"}) +
                  outputsOn);
    EXPECT_TRUE(window->Option1->isChecked()) << "a failed open leaves the clicked port selected";
}

// Command16 reconnects COM2 with a CLOSECOM first, while Option1 stays checked from the earlier
// click.
TEST_F(MainWindow, ConnectCom2LeavesTheOptionButtonsAlone) {
    window->startUp();
    window->Option1->click();
    line.calls.clear();
    window->Command16->click();
    EXPECT_EQ(line.calls, QStringList({"CLOSECOM", "OPENCOM COM2,9600,N,8,1"}) + outputsOn);
    EXPECT_TRUE(window->Option1->isChecked());
}

// A click on the button that is already checked still reconnects, so two clicks give two OPENCOM
// calls.
TEST_F(MainWindow, ClickingTheSelectedButtonConnectsAgain) {
    window->startUp();
    line.calls.clear();
    window->Option2->click();
    window->Option2->click();
    EXPECT_EQ(line.callsOf("OPENCOM").size(), 2);
}

// CLOSECOM reaches the library on each click, even when the port is already closed, and no box is
// shown.
TEST_F(MainWindow, ClosecomCallsTheLibraryEachTimeAndShowsNothing) {
    window->startUp();
    line.calls.clear();
    window->Command14->click();
    window->Command14->click();
    EXPECT_EQ(line.calls, QStringList({"CLOSECOM", "CLOSECOM"}));
    EXPECT_TRUE(messages.isEmpty());
}

// Timer1 is started by hand. After close, 20 ms of events must add no call beyond the single
// CLOSECOM, so the timers stopped with it.
TEST_F(MainWindow, ClosingTheWindowClosesThePortOnceAndStopsTheTimers) {
    window->startUp();
    window->Timer1->start();
    line.calls.clear();
    window->close();
    EXPECT_EQ(line.calls, QStringList{"CLOSECOM"});
    QTest::qWait(20);
    EXPECT_EQ(line.calls, QStringList{"CLOSECOM"}) << "no library call after the port is closed";
}

// At 15 twips a pixel, 13050 by 9465 twips gives 870 by 631. TxtRecu must use the same 8.25 pt
// bold Liberation Sans as Command16, with shaping off and full hinting.
TEST_F(MainWindow, WindowAsDesigned) {
    EXPECT_EQ(window->windowTitle(), "Korvel-I/O-Test");
    EXPECT_FALSE(window->windowIcon().isNull());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->centralWidget()->size(), QSize(870, 631)) << "13050 x 9465 twips at 96 dpi";
    EXPECT_TRUE(window->Option2->isChecked());
    EXPECT_FALSE(window->Option1->isChecked());
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "Emission d'une chaine");
    EXPECT_EQ(window->TxtRecu->toPlainText(), "Réception");
    EXPECT_EQ(window->Command14->geometry(), QRect(256, 296, 121, 17));
    const QFont font = window->Command16->font();
    EXPECT_TRUE(font.bold());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
    // The received text too: laid out without shaping, on whole pixels.
    const QFont received = window->TxtRecu->font();
    EXPECT_EQ(received, font);
    EXPECT_TRUE(received.styleStrategy() & QFont::PreferNoShaping);
    EXPECT_EQ(received.hintingPreference(), QFont::PreferFullHinting);
}

// Each text area keeps x at 8 and a width of the client width less 20 pixels, floored at 0. When
// the client is narrower than 20 pixels, both widths must be 0 rather than negative.
TEST_F(MainWindow, TextAreasFollowTheClientWidth) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int width : {1000, 870, 600, 25, 10}) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        const int client = window->centralWidget()->width();
        const int expected = std::max(0, client - 20); // 300 twips
        EXPECT_EQ(window->TxtRecu->width(), expected) << width;
        EXPECT_EQ(window->TextEnvoi->width(), expected) << width;
        EXPECT_EQ(window->TxtRecu->x(), 8);
        EXPECT_EQ(window->TextEnvoi->x(), 8);
    }
}

// showMessageBox runs its own loop. A 1 ms timer must tick at least twice before the single shot,
// 200 ms later, reads the modal box's title and closes it.
TEST(MessageBox, TimersKeepTickingWhileItIsOpen) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    QString title;
    QTimer::singleShot(200, [&title] {
        // If no modal widget is up at 200 ms, the title stays empty and the title check fails.
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        title = box->windowTitle();
        box->close();
    });
    showMessageBox(nullptr, QStringLiteral("COM2 non prêt"));
    EXPECT_EQ(title, "Tavrell");
    EXPECT_GE(ticks, 2) << "ticks while the box was open";
}

} // namespace
