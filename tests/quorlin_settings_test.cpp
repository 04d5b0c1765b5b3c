/*
 * Checks which settings texts OPENCOM accepts, returning the port number, or 0 when it refuses. A
 * parameterized table pairs each text with its expected result and runs against a fixture that
 * maps COM1 and COM2 to loopback and COM3 and COM4 to unusable paths. After each open, DTR is
 * raised and DSR read back to show whether a port is really open. Further tests bound the memory
 * that huge texts take and check that opening again resets the port.
 */
#include "quorlin_calls.h"
#include "resident_memory.h"

#include <gtest/gtest.h>

namespace {

// opened is the expected return of openCom; PrintTo makes gtest label each case by its text.
struct SettingsCase {
    std::string text;
    int16_t opened;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.text; }
};

class SettingsText : public testing::TestWithParam<SettingsCase> {
  protected:
    PortMapping com1{1, "loopback"};
    PortMapping com2{2, "loopback"};
    // COM3 names a path that does not exist and COM4 a file that is no tty, so both are expected
    // to refuse.
    PortMapping missing{3, "/nonexistent/tty"};
    PortMapping notATty{4, "/dev/null"};
};

TEST_P(SettingsText, OpensOnlyWhatTheLineCanCarry) {
    EXPECT_EQ(openCom(GetParam().text), GetParam().opened) << GetParam().text;
    // A refused text leaves no port open: DTR then reaches nothing.
    DTR(1);
    // The test expects DSR to follow DTR on loopback, so 1 means a port is open and 0 means none
    // is.
    EXPECT_EQ(DSR(), GetParam().opened != 0 ? 1 : 0);
}

// The table accepts 1.5 stop bits, written 1.5 or 1,5, only with 5 data bits, and refuses leading
// zeros, a trailing comma and an embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Quorlin, SettingsText,
    testing::Values(SettingsCase{"COM2,9600,N,8,1", 2}, SettingsCase{"COM1,9600,N,8,1", 1},
                    SettingsCase{"com2,9600,n,8,1", 2}, SettingsCase{"COM2, 9600 ,N , 8,1 ", 2},
                    SettingsCase{"COM2,250000,E,7,2", 2}, SettingsCase{"COM2,31250,O,6,1", 2},
                    SettingsCase{"COM2,110,M,5,1.5", 2}, SettingsCase{"COM2,110,S,5,1,5", 2},
                    SettingsCase{"COM2,9600,N,8,1.5", 0}, SettingsCase{"COM2,9600,N,8,1,5", 0},
                    SettingsCase{"COM2,9600,N,5,2", 0}, SettingsCase{"COM2,,N,8,1", 0},
                    SettingsCase{"COM2,0,N,8,1", 0}, SettingsCase{"COM2,-9600,N,8,1", 0},
                    SettingsCase{"COM2,96a0,N,8,1", 0}, SettingsCase{"COM2,09600,N,8,1", 0},
                    SettingsCase{"COM2,99999999999,N,8,1", 0}, SettingsCase{"COM2,9600,X,8,1", 0},
                    SettingsCase{"COM2,9600,NE,8,1", 0}, SettingsCase{"COM2,9600,N,9,1", 0},
                    SettingsCase{"COM2,9600,N,4,1", 0}, SettingsCase{"COM2,9600,N,8,3", 0},
                    SettingsCase{"COM2,9600,N,8", 0}, SettingsCase{"COM2,9600,N,8,1,0", 0},
                    SettingsCase{"COM2,9600,N,8,1,", 0}, SettingsCase{"COM0,9600,N,8,1", 0},
                    SettingsCase{"COM02,9600,N,8,1", 0}, SettingsCase{"COM256,9600,N,8,1", 0},
                    SettingsCase{"COM2/../x,9600,N,8,1", 0},
                    SettingsCase{"/dev/ttyS0,9600,N,8,1", 0}, SettingsCase{"", 0},
                    SettingsCase{std::string("COM2,9600,N,8,1\0", 16), 0},
                    SettingsCase{"COM3,9600,N,8,1", 0}, SettingsCase{"COM4,9600,N,8,1", 0}));

// Judged without copying or splitting more than a valid text can hold: the
// memory taken stays far below the text's own size.
TEST(Quorlin, AbsurdlyLongSettingsText) {
    PortMapping com2{2, "loopback"};
    const std::string tenMegabytes(10 << 20, ',');
    const std::string blanks(10 << 20, ' ');
    const struct {
        std::string text;
        int16_t opened;
    } cases[] = {
        {tenMegabytes, 0},
        {"COM2,9600,N,8,1" + tenMegabytes, 0},
        {"COM2" + blanks + ",9600,N,8,1", 2},
    };
    for (const auto& c : cases) {
        // Resetting the peak lets each case be measured on its own.
        resetPeakResident();
        const long before = residentKb();
        EXPECT_EQ(openCom(c.text), c.opened) << c.text.substr(0, 20);
        // 4096 KB is well below the 10 MB text, so any full copy of it would fail this.
        EXPECT_LT(peakResidentKb() - before, 4096) << c.text.substr(0, 20);
    }
}

TEST(Quorlin, OpeningAgainClosesTheOpenPortFirst) {
    PortMapping com2{2, "loopback"};
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    DTR(1);
    EXPECT_EQ(DSR(), 1);
    ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
    EXPECT_EQ(DSR(), 0) << "a fresh plug has its lines off";
    // A refused text still closes the port opened before, so READBYTE finds nothing.
    EXPECT_EQ(openCom("COM2,bad"), 0);
    EXPECT_EQ(READBYTE(), -1);
}

} // namespace
