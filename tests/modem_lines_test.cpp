/*
 * Tests Timer1's tick on the recording fake. Each tick reads CTS, DSR, DCD and RI into Check1 to
 * Check4, writes Check5 to Check7 out as TXD, DTR and RTS, and shows a green mark on each pin
 * whose line is on. The file also checks where start-up lays the green marks, that a tick changing
 * nothing changes no box, and that Timer1 runs at 1 ms from construction.
 */
#include "panel_fixture.h"

#include "window/pin_mark.h"

#include <QCheckBox>
#include <QTimer>
#include <set>

namespace {

using ModemLines = PanelFixture;

// Uses isHidden rather than isVisible so the window need not be shown; Pin_verte is indexed 1 to
// 9.
std::set<int> greenPins(const TestCom& w) {
    std::set<int> shown;
    for (int i = 1; i <= 9; ++i)
        if (!w.Pin_verte[i]->isHidden()) shown.insert(i);
    return shown;
}

// Holds the input results, the three output boxes before the tick, the four input boxes expected
// after it, the output calls expected and the pins expected green.
struct TickCase {
    const char* name;
    int16_t cts, dsr, dcd, ri;    // what the input routines return
    Qt::CheckState txd, dtr, rts; // the output boxes before the tick
    Qt::CheckState check1, check2, check3, check4;
    QStringList outputs; // the output calls of the tick
    std::set<int> green;
    friend void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }
};

class Tick : public PanelFixture, public testing::WithParamInterface<TickCase> {};

// Check1 is checked by hand before the tick. The tick must read the four inputs in order, then
// send exactly the case's three output calls.
TEST_P(Tick, CopiesLinesToBoxesBoxesToLinesAndBoxesToPins) {
    const TickCase& c = GetParam();
    window->startUp();
    line.cts = c.cts, line.dsr = c.dsr, line.dcd = c.dcd, line.ri = c.ri;
    window->Check5->setCheckState(c.txd);
    window->Check6->setCheckState(c.dtr);
    window->Check7->setCheckState(c.rts);
    window->Check1->setCheckState(Qt::Checked); // a user's click on an input box
    line.calls.clear();
    run("Timer1_Timer");
    EXPECT_EQ(line.calls, QStringList({"CTS", "DSR", "DCD", "RI"}) + c.outputs);
    EXPECT_EQ(window->Check1->checkState(), c.check1);
    EXPECT_EQ(window->Check2->checkState(), c.check2);
    EXPECT_EQ(window->Check3->checkState(), c.check3);
    EXPECT_EQ(window->Check4->checkState(), c.check4);
    EXPECT_EQ(greenPins(*window), c.green);
}

// Short names for the three states; G, partly checked, is the greyed look.
constexpr auto U = Qt::Unchecked, C = Qt::Checked, G = Qt::PartiallyChecked;
const QStringList allOff = {"TXD 0", "DTR 0", "RTS 0"};

// Pins per line in these cases: DCD 1, TXD 3, DTR 4, DSR 6, RTS 7, CTS 8, RI 9. An input of 2
// greys its box, while -1 and 7 check theirs; each of these values lights its pin.
INSTANTIATE_TEST_SUITE_P(
    ModemLines, Tick,
    testing::Values(
        // The first tick switches off what start-up switched on; the click
        // on Check1 is overwritten before the marks are set.
        TickCase{"NothingOn", 0, 0, 0, 0, U, U, U, U, U, U, U, allOff, {}},
        TickCase{"Cts", 1, 0, 0, 0, U, U, U, C, U, U, U, allOff, {8}},
        TickCase{"Dsr", 0, 1, 0, 0, U, U, U, U, C, U, U, allOff, {6}},
        TickCase{"Dcd", 0, 0, 1, 0, U, U, U, U, U, C, U, allOff, {1}},
        TickCase{"Ri", 0, 0, 0, 1, U, U, U, U, U, U, C, allOff, {9}},
        TickCase{"Txd", 0, 0, 0, 0, C, U, U, U, U, U, U, {"TXD 1", "DTR 0", "RTS 0"}, {3}},
        TickCase{"Dtr", 0, 0, 0, 0, U, C, U, U, U, U, U, {"TXD 0", "DTR 1", "RTS 0"}, {4}},
        TickCase{"Rts", 0, 0, 0, 0, U, U, C, U, U, U, U, {"TXD 0", "DTR 0", "RTS 1"}, {7}},
        TickCase{"GreyedOutputCountsAsOn",
                 0,
                 0,
                 0,
                 0,
                 G,
                 U,
                 U,
                 U,
                 U,
                 U,
                 U,
                 {"TXD 1", "DTR 0", "RTS 0"},
                 {3}},
        TickCase{"InputOfTwoGreyedAndGreen", 2, 0, 0, 0, U, U, U, G, U, U, U, allOff, {8}},
        TickCase{"OtherInputValuesShowChecked", -1, 7, 0, 0, U, U, U, C, C, U, U, allOff, {6, 8}},
        TickCase{"Everything",
                 1,
                 1,
                 1,
                 1,
                 C,
                 C,
                 C,
                 C,
                 C,
                 C,
                 C,
                 {"TXD 1", "DTR 1", "RTS 1"},
                 {1, 3, 4, 6, 7, 8, 9}}),
    [](const auto& p) { return std::string(p.param.name); });

// Before start-up the first green mark is at 48, 16. Start-up moves every green mark onto its red
// mark's geometry and hides it, with red 1 at 138, 72, 33 by 41.
TEST_F(ModemLines, StartUpLaysEveryGreenMarkHiddenOnItsRedMark) {
    EXPECT_EQ(window->Pin_verte[1]->pos(), QPoint(48, 16)) << "720, 240 twips before start-up";
    window->startUp();
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(window->Pin_verte[i]->geometry(), window->Pin_rouge[i]->geometry()) << i;
        EXPECT_TRUE(window->Pin_verte[i]->isHidden()) << i;
        EXPECT_FALSE(window->Pin_rouge[i]->isHidden()) << i;
    }
    EXPECT_EQ(window->Pin_rouge[1]->geometry(), QRect(138, 72, 33, 41)) << "2070, 1080 twips";
}

// The first tick checks Check1 from CTS 1. The counter is connected only after that tick, so two
// identical ticks must emit no stateChanged.
TEST_F(ModemLines, ATickThatChangesNothingRepaintsNothing) {
    window->startUp();
    line.cts = 1;
    run("Timer1_Timer");
    int changes = 0;
    QObject::connect(window->Check1, &QCheckBox::stateChanged, [&changes] { ++changes; });
    run("Timer1_Timer");
    run("Timer1_Timer");
    EXPECT_EQ(changes, 0);
}

// A second panel on the same fake, with callbacks that do nothing, shows Timer1 running without
// startUp.
TEST_F(ModemLines, Timer1RunsFromCreationAtOneMillisecond) {
    TestCom fresh(PanelServices{line, [](const QString&) {}, [] {}, [] { return QString(); }});
    EXPECT_TRUE(fresh.Timer1->isActive());
    EXPECT_EQ(fresh.Timer1->interval(), 1);
}

} // namespace
