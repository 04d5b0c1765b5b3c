// What PORTINFO says of a port that OPENCOM cannot open, with real holders:
// the pair's own socat, a second process, a lock, an exclusive terminal, a
// user without the right. Also run as an unprivileged user, who sees only
// their own processes' descriptors.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds DEVICE open as a program other than this one would: "plain", with
// a lock, or marked exclusive; prints "held PID".
const char* const holderScript = R"(import fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
if sys.argv[2] == "lock":
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
if sys.argv[2] == "exclusive":
    fcntl.ioctl(fd, termios.TIOCEXCL)
print("held", os.getpid(), flush=True)
time.sleep(60)
)";

// Starts a child that opens DEVICE read-write and keeps it open for up to 60 s. In the "sleep"
// way, the shell opens descriptor 3 on its $0, which is the device, and then execs sleep under the
// same pid, so the descriptor stays with a process named sleep. Every other way runs holderScript
// with `how` as its second argument.
class Holder : public ChildProcess {
  public:
    Holder(const std::string& device, const std::string& how)
        : ChildProcess(
              how == "sleep"
                  // A program of another name: the shell's pid goes on as sleep.
                  ? std::vector<std::string>{"/bin/sh", "-c",
                                             "exec 3<>\"$0\"; echo held $$; exec sleep 60", device}
                  : std::vector<std::string>{"/usr/bin/python3", "-c", holderScript, device, how}) {
        // Blocks until the child's first line arrives, with 10000 as nextLine's limit, so the port
        // is already held when the constructor returns.
        const std::string line = nextLine(10000);
        // rfind(..., 0) == 0 is a prefix test; "held 4321" gives pid "4321". Any other line leaves
        // pid empty.
        if (line.rfind("held ", 0) == 0) pid = line.substr(5);
        // The shell says it holds the port just before it becomes sleep.
        if (how == "sleep") waitForName("sleep");
    }
    // The holder's pid as decimal text, as the child printed it; the tests put it into regexes and
    // line matches.
    std::string pid;

  private:
    // Polls /proc/PID/comm up to 1000 times, 10 ms apart, so about 10 s at most. It returns
    // quietly if the name never matches.
    void waitForName(const std::string& name) const {
        for (int tries = 0; tries < 1000 && commandName() != name; ++tries) usleep(10'000);
    }
    // Reads the first line of /proc/PID/comm, the kernel's short command name. An unreadable file
    // gives an empty string.
    std::string commandName() const {
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string read;
        std::getline(comm, read);
        return read;
    }
};

// Wraps both strings in newlines so only a whole line matches, the first and last lines included.
// For example, "a\nbc" has the line "bc" but not "b".
bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// The line PORTINFO is expected to show exactly when the test does not run as root.
const std::string othersHidden = "other users' processes show only when they lock it";

// For each n, maps COMn to the plug through QUORLIN_COMn. It checks that PORTINFO has text exactly
// when OPENCOM opens, and that only 1 to 255 open. CLOSECOM and unsetenv keep one case's port and
// mapping from reaching the next.
TEST(PortInfo, AnswersExactlyThePortNumbersOpencomTakes) {
    for (const int n : {-1, 0, 1, 9, 255, 256, 999, 32767}) {
        const std::string variable = "QUORLIN_COM" + std::to_string(n);
        setenv(variable.c_str(), "loopback", 1);
        const bool described = !portInfo(int16_t(n)).empty();
        const bool opened = openCom("COM" + std::to_string(n) + ",9600,N,8,1") != 0;
        CLOSECOM();
        unsetenv(variable.c_str());
        EXPECT_EQ(described, opened) << "COM" << n;
        EXPECT_EQ(opened, n >= 1 && n <= 255) << "COM" << n;
    }
}

// Each kind of path OPENCOM refuses. PORTINFO gives the path and then the reason on a second line,
// and OPENCOM returns 0. The FIFO and the regular file are made in a temporary folder; that folder
// is the directory case, and a name inside it that was never made is the missing case.
TEST(PortInfo, DescribesWhatOpencomRefusesAsWhatItIs) {
    const std::string folder = temporaryFolder();
    const std::string fifo = folder + "/fifo", file = folder + "/file";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeWholeFile(file, "x");
    const struct {
        std::string device, why;
    } cases[] = {
        {"/dev/null", "not a terminal: a character device of class mem"},
        {"/dev/ptmx", "not a port: opening it would make a new pseudo-terminal"},
        {fifo, "not a terminal: a FIFO"},
        {file, "not a terminal: a regular file"},
        {folder, "not a terminal: a directory"},
        {folder + "/missing", "not present"},
    };
    for (const auto& c : cases) {
        // Scoped to one case, so COM3's mapping changes with each device.
        PortMapping com3(3, c.device);
        EXPECT_EQ(portInfo(3), c.device + "\n" + c.why);
        EXPECT_EQ(openCom("COM3,9600,N,8,1"), 0) << c.device;
    }
    // The files go first, because rmdir removes only an empty directory.
    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(folder.c_str());
}

// Settings OPENCOM could not use are named first after the port's device, on
// a free port of the plug, until the next OPENCOM; the other ports say nothing.
TEST(PortInfo, NamesTheSettingsTheLastOpencomWasRefused) {
    // COM3 also maps to the plug; it shows that the refusal note stays with COM2.
    const PortMapping com2(2, "loopback"), com3(3, "loopback");
    // Expected layout: the device line, then the refusal, then the plug's own description.
    const std::string refused = "loopback\nthe last OPENCOM of COM2 was refused its settings: ";
    const struct {
        const char* settings;
        std::string fault;
    } cases[] = {
        {"COM2,9600,X,8,1", "parity \"X\" is none of N, E, O, M, S"},
        {"COM2,9600,N,8", "5 fields wanted (COMn,baud,parity,data bits,stop bits), 4 given"},
        {"COM2,1,2,3,4,5,6,7,8",
         "5 fields wanted (COMn,baud,parity,data bits,stop bits), more given"},
        {"COM2,fast,N,8,1", "baud rate \"fast\" is not a whole number above 0"},
        {"COM2,9600,N,9,1", "data bits \"9\" are none of 5 to 8"},
        {"COM2,9600,N,8,3", "stop bits \"3\" are none of 1, 1.5, 2"},
        {"COM2,9600,N,8,1.5", "1.5 stop bits go only with 5 data bits"},
        {"COM2,9600,N,5,2", "2 stop bits do not go with 5 data bits (1.5 there)"},
        {"COM2,9600,N,8,1,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
         "5 fields wanted (COMn,baud,parity,data bits,stop bits), more given"},
        {"COM2,123456789012345678901234567890,N,8,1",
         "baud rate \"12345678901234567890...\" is not a whole number above 0"},
    };
    // Each refused OPENCOM replaces the previous note rather than adding to it. The long baud case
    // shows a value cut to its first 20 characters followed by "...".
    for (const auto& c : cases) {
        EXPECT_EQ(openCom(c.settings), 0) << c.settings;
        EXPECT_EQ(portInfo(2), refused + c.fault + "\nthe built-in loopback test plug")
            << c.settings;
        EXPECT_EQ(portInfo(3), "loopback\nthe built-in loopback test plug");
    }
    // COM9 is mapped to nothing here, so this OPENCOM also fails, yet it clears COM2's note: the
    // note lasts only until the next OPENCOM of any port.
    EXPECT_EQ(openCom("COM9,9600,N,8,1"), 0) << "no device";
    EXPECT_EQ(portInfo(2), "loopback\nthe built-in loopback test plug") << "forgotten";
}

// One way the port is held, with what PORTINFO shows for the holder and what this program's
// OPENCOM meets.
struct Holding {
    const char* name;
    const char* how;    // the holder's way, "" for socat's own hold
    const char* shown;  // its line, after "held by process PID "
    const char* opened; // what the last OPENCOM here met, "" when it opened
    // Makes gtest print the case name for a parameter instead of its raw bytes.
    friend void PrintTo(const Holding& c, std::ostream* os) { *os << c.name; }
};

class PortHeld : public testing::TestWithParam<Holding> {};

// The near end of a fresh pseudo-terminal pair becomes COM2. The holder line must be a whole line,
// hence the (^|\n) and (\n|$) anchors. `shown` goes into the regex as it stands, which works
// because the names used have no regex metacharacters.
TEST_P(PortHeld, SaysWhoHoldsItAndWhatOpeningMet) {
    const Holding& c = GetParam();
    PtyPair pair;
    PortMapping com2(2, pair.near());
    std::unique_ptr<Holder> holder;
    if (*c.how) holder = std::make_unique<Holder>(pair.near(), c.how);
    // socat's pid is unknown to the test, so any number is accepted for it.
    const std::string pid = holder ? holder->pid : "[0-9]+";
    const std::regex heldBy("(^|\n)held by process " + pid + " \\(" + c.shown + "\\)(\n|$)");

    // The holder is named even before any OPENCOM.
    EXPECT_TRUE(std::regex_search(portInfo(2), heldBy)) << portInfo(2);
    const bool opened = openCom("COM2,9600,N,8,1") != 0;
    // A plain or sleeping holder does not stop this program's open; a lock or an exclusive mark
    // does.
    EXPECT_EQ(opened, !*c.opened);
    const std::string info = portInfo(2);
    EXPECT_TRUE(std::regex_search(info, heldBy)) << info;
    // This line is present only when this program's own open succeeded.
    EXPECT_EQ(hasLine(info, "open here as COM2"), opened) << info;
    if (*c.opened) {
        EXPECT_TRUE(hasLine(info, std::string("the last attempt to open it here found it ") +
                                      c.opened + " by another program"))
            << info;
    }
    EXPECT_EQ(hasLine(info, othersHidden), geteuid() != 0) << info;
    // The test's own descriptor, open after a successful OPENCOM, must not be reported as a
    // holder.
    EXPECT_EQ(info.find("held by process " + std::to_string(getpid()) + " "), std::string::npos)
        << "this program itself";
}

INSTANTIATE_TEST_SUITE_P(Quorlin, PortHeld,
                         testing::Values(Holding{"SocatAtTheOtherEnd", "", "socat", ""},
                                         Holding{"ASecondProcess", "sleep", "sleep", ""},
                                         Holding{"ALock", "lock", "python3", "locked"},
                                         Holding{"AnExclusiveMark", "exclusive", "python3",
                                                 "marked exclusive"}),
                         [](const auto& p) { return std::string(p.param.name); });

// PORTINFO(2) as the user nobody, after its own OPENCOM of COM2.
std::string portInfoAsNobody() {
    // Forks a child that drops its supplementary groups and sets gid before uid, since after
    // setuid it could no longer change its gid. The child then opens COM2 and writes PORTINFO into
    // the pipe. _exit skips the parent's atexit handlers and stdio flushing. A pipe failure
    // returns "pipe"; the exit status is not checked.
    int out[2];
    if (pipe(out) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        openCom("COM2,9600,N,8,1");
        const std::string info = portInfo(2);
        _exit(write(out[1], info.data(), info.size()) == ssize_t(info.size()) ? 0 : 1);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(out[1]);
    std::string info;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) info.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    // Reaps the child, so it does not linger as a zombie.
    waitpid(child, &status, 0);
    return info;
}

// One arrangement of owner, mode and holder, and what the unprivileged user is expected to read.
struct OtherUser {
    const char* name;
    std::function<void(const std::string& device)> prepare; // as root
    const char* holding;                                    // "" for no holder
    std::vector<std::string> lines;                         // each one in nobody's PORTINFO
    // Whether the python3 holder's line appears for that user.
    bool seesHolder;
    friend void PrintTo(const OtherUser& c, std::ostream* os) { *os << c.name; }
};

class PortOfAnotherUser : public testing::TestWithParam<OtherUser> {};

// Root prepares the device and starts the holder; then portInfoAsNobody looks at it as user 65534.
// Every listed line must appear, and other lines may appear as well.
TEST_P(PortOfAnotherUser, IsDescribedToAUserWhoIsNotRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
    const OtherUser& c = GetParam();
    PtyPair pair;
    char device[PATH_MAX];
    // Resolves the link to the real device path.
    ASSERT_NE(realpath(pair.near().c_str(), device), nullptr);
    PortMapping com2(2, device); // nobody cannot reach the link in root's folder
    c.prepare(device);
    std::unique_ptr<Holder> holder;
    if (*c.holding) holder = std::make_unique<Holder>(device, c.holding);
    const std::string info = portInfoAsNobody();
    for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(info, line)) << info;
    // The lock holder is seen and the exclusive holder is not, matching othersHidden's wording.
    if (holder) {
        EXPECT_EQ(hasLine(info, "held by process " + holder->pid + " (python3)"), c.seesHolder)
            << info;
    }
}

// An ASSERT failure here returns only from this function, not from the test.
void giveToNobody(const std::string& device) {
    ASSERT_EQ(chown(device.c_str(), 65534, 65534), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Quorlin, PortOfAnotherUser,
    testing::Values(
        OtherUser{"ExclusiveHolderUnseen",
                  giveToNobody,
                  "exclusive",
                  {"the last attempt to open it here found it marked exclusive by another program",
                   othersHidden},
                  false},
        OtherUser{
            "LockHolderSeen",
            giveToNobody,
            "lock",
            {"the last attempt to open it here found it locked by another program", othersHidden},
            true},
        OtherUser{"OwnerOnly",
                  [](const std::string& device) { chmod(device.c_str(), 0600); },
                  "",
                  {"no permission to open it: only its owner root may"},
                  false},
        OtherUser{"GroupMembersOnly",
                  [](const std::string& device) {
                      // getgrnam returns nullptr where there is no dialout group; the ASSERT then
                      // ends the lambda and leaves the device unchanged.
                      const group* dialout = getgrnam("dialout");
                      ASSERT_NE(dialout, nullptr);
                      ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
                      // Owner root, group dialout, 0660: only root and the group's members may
                      // open it.
                      chmod(device.c_str(), 0660);
                  },
                  "",
                  {"no permission to open it: the user must be in the group dialout"},
                  false}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
