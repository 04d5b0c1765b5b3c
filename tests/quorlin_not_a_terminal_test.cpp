// A mapping that names no terminal opens nothing: OPENCOM gives 0 without
// touching the thing (opening /dev/ptmx would make a new pseudo-terminal,
// opening a FIFO could take a writer's bytes).
#include "device_calls.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <asm/termbits.h> // struct termios2, for TCSETS2
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct NotATerminal {
    const char* name;
    // Makes the thing in the folder; its path.
    std::string (*make)(const std::string& folder);
    bool opened; // a character device may be opened to ask whether it is a terminal
    friend void PrintTo(const NotATerminal& c, std::ostream* os) { *os << c.name; }
};

class MappingToNoTerminal : public testing::TestWithParam<NotATerminal> {
  protected:
    void TearDown() override {
        const std::string path = folder_ + "/thing";
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_ = temporaryFolder();
};

TEST_P(MappingToNoTerminal, GivesZeroAndLeavesItUntouched) {
    const std::string path = GetParam().make(folder_);
    PortMapping com1{1, path};
    DeviceCallRecording recording;
    EXPECT_EQ(openCom("COM1,9600,N,8,1"), 0);
    if (!GetParam().opened) {
        EXPECT_TRUE(recording.calls().opened.empty());
    }
    EXPECT_EQ(recording.calls().count(TIOCEXCL), 0u);
    EXPECT_EQ(recording.calls().count(TCSETS2), 0u) << "nothing was reprogrammed";
}

INSTANTIATE_TEST_SUITE_P(
    Quorlin, MappingToNoTerminal,
    testing::Values(
        // Set but empty: not the default /dev/ttyS0, which may be the console.
        NotATerminal{"SetButEmpty", [](const std::string&) { return std::string(); }, false},
        NotATerminal{"PseudoTerminalMultiplexer",
                     [](const std::string&) { return std::string("/dev/ptmx"); }, false},
        NotATerminal{"Fifo",
                     [](const std::string& folder) {
                         const std::string path = folder + "/thing";
                         mkfifo(path.c_str(), 0600);
                         return path;
                     },
                     false},
        NotATerminal{"RegularFile",
                     [](const std::string& folder) {
                         const std::string path = folder + "/thing";
                         writeWholeFile(path, "data");
                         return path;
                     },
                     false},
        NotATerminal{"Directory",
                     [](const std::string& folder) {
                         const std::string path = folder + "/thing";
                         mkdir(path.c_str(), 0700);
                         return path;
                     },
                     false},
        NotATerminal{"CharacterDeviceNotATerminal",
                     [](const std::string&) { return std::string("/dev/null"); }, true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
