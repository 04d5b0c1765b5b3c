// An open port is the library's alone; once it is closed, however that
// happens, any program of the same user can take the device again. Also run
// as an unprivileged user: the kernel exempts root from TIOCEXCL.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What another program does to take the device: open it, then lock it.
bool anotherProgramCanTake(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return locked;
}

struct Closing {
    const char* name;
    void (*close)();
    friend void PrintTo(const Closing& c, std::ostream* os) { *os << c.name; }
};

class PortExclusivity : public testing::TestWithParam<Closing> {
  protected:
    PtyPair pair_;
    PortMapping com1_{1, "loopback"};
    PortMapping com2_{2, pair_.near()};
};

TEST_P(PortExclusivity, IsHeldWhileOpenAndFreeOnceClosed) {
    for (int reconnection = 0; reconnection < 3; ++reconnection) {
        ASSERT_EQ(openCom("COM2,9600,N,8,1"), 2) << "reconnection " << reconnection;
        EXPECT_FALSE(anotherProgramCanTake(pair_.near()));
        GetParam().close();
        EXPECT_TRUE(anotherProgramCanTake(pair_.near())) << "reconnection " << reconnection;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quorlin, PortExclusivity,
    testing::Values(Closing{"CLOSECOM", CLOSECOM},
                    Closing{"OpencomOfAnotherPort", [] { openCom("COM1,9600,N,8,1"); }},
                    Closing{"OpencomOfAnUnusableText", [] { openCom("COM2,9600,X,8,1"); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QuorlinPort, HeldByAnotherProgramOpensOnceItLetsGo) {
    PtyPair pair;
    PortMapping com2{2, pair.near()};
    {
        PeerProcess holder({"hold", pair.near(), "20"});
        ASSERT_TRUE(holder.waitForLine("held", 10000));
        EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0);
    }
    EXPECT_EQ(openCom("COM2,9600,N,8,1"), 2);
    CLOSECOM();
    EXPECT_TRUE(anotherProgramCanTake(pair.near()));
}

} // namespace
