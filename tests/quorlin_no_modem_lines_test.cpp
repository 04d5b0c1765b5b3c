// A device without modem lines (a pseudo-terminal answers ENOTTY) is asked
// once per opening, not at every read of a line: the panel reads four lines
// every millisecond.
#include "device_calls.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace {

struct LineRead {
    const char* name;
    int16_t (*read)();
    friend void PrintTo(const LineRead& c, std::ostream* os) { *os << c.name; }
};

class NoModemLines : public testing::TestWithParam<LineRead> {
  protected:
    PtyPair pair_;
    PortMapping com2_{2, pair_.near()};
};

TEST_P(NoModemLines, AreAskedOnceUntilTheNextOpencom) {
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2);
        DeviceCallRecording recording;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(GetParam().read(), 0);
        DTR(1);
        RTS(1);
        EXPECT_EQ(recording.calls().count(TIOCMGET), 1u);
        EXPECT_EQ(recording.calls().count(TIOCMBIS), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Quorlin, NoModemLines,
                         testing::Values(LineRead{"CTS", CTS}, LineRead{"DSR", DSR},
                                         LineRead{"DCD", DCD}, LineRead{"RI", RI},
                                         LineRead{"INPUTS", INPUTS}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
