// The loopback plug lets a waiting writer sleep through a batch of
// characters, not wake for each one.
#include "device_calls.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

namespace {

class PlugWakes : public testing::TestWithParam<int> {
  protected:
    PortMapping com2_{2, "loopback"};
};

TEST_P(PlugWakes, AtMostOncePerMillisecondOfLine) {
    const int baud = GetParam();
    ASSERT_EQ(openCom("COM2," + std::to_string(baud) + ",N,8,1"), 2);
    // The transmit buffer's 4096 bytes, then 100 ms of line to wait for.
    const size_t waitedFor = size_t(baud) / 10 / 10;
    const std::string data = everyByte(4096 + waitedFor);
    size_t sleeps = 0;
    {
        DeviceCallRecording recording;
        sendString(data);
        sleeps = recording.calls().sleeps;
    }
    EXPECT_GT(sleeps, 0u);
    EXPECT_LE(sleeps, 100u) << "once per character would be " << waitedFor;
    TIMEOUTS(1000);
    std::string back;
    for (std::string more; back.size() < data.size() && !(more = readString()).empty();)
        back += more;
    TIMEOUTS(0);
    EXPECT_TRUE(back == data) << back.size();
}

INSTANTIATE_TEST_SUITE_P(Quorlin, PlugWakes, testing::Values(115200, 921600, 4000000),
                         [](const auto& p) { return std::to_string(p.param); });

} // namespace
