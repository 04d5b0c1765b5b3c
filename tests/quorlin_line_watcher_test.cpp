// The watcher of the input lines, on a device whose driver waits for them
// (a pseudo-terminal standing in for a UART, see device_calls.h): whatever
// the program does with any signal a library might borrow, before the
// watcher starts or while it waits, CLOSECOM returns and the program lives.
#include "device_calls.h"
#include "fork_with_threads.h"
#include "quorlin_calls.h"
#include "record_reader.h"
#include "serial_peer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

void programHandler(int) {}

// What the program does with each signal.
struct Disposition {
    const char* name;
    void (*handler)(int);
    int flags;
    bool blocked; // in the thread that calls the routines
};

const Disposition dispositions[] = {
    {"Default", SIG_DFL, 0, false},
    {"Ignored", SIG_IGN, 0, false},
    {"HandledRestarting", programHandler, SA_RESTART, false},
    {"HandledInterrupting", programHandler, 0, false},
    {"Blocked", SIG_DFL, 0, true},
};

// The signals a library could borrow: the real-time ones and the two left to
// programs.
std::vector<int> borrowable() {
    std::vector<int> signals{SIGUSR1, SIGUSR2};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

// Sets a disposition on every such signal for its life, then puts back what
// was there.
class ProgramSignals {
  public:
    explicit ProgramSignals(const Disposition& d) {
        struct sigaction set {};
        set.sa_handler = d.handler;
        set.sa_flags = d.flags;
        sigemptyset(&set.sa_mask);
        sigset_t mask;
        sigemptyset(&mask);
        for (const int s : borrowable()) {
            struct sigaction old {};
            sigaction(s, &set, &old);
            saved_.emplace_back(s, old);
            sigaddset(&mask, s);
        }
        pthread_sigmask(d.blocked ? SIG_BLOCK : SIG_UNBLOCK, &mask, &mask_);
    }
    ~ProgramSignals() {
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        for (const auto& [s, old] : saved_) sigaction(s, &old, nullptr);
    }
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

  private:
    std::vector<std::pair<int, struct sigaction>> saved_;
    sigset_t mask_;
};

class LineWatcher : public testing::Test {
  protected:
    // COM5 open and recorded: the watcher waits in the driver.
    void openWatched() {
        ASSERT_EQ(openCom("COM5,9600,N,8,1"), 5);
        ASSERT_EQ(RECORD({path_.data(), int32_t(path_.size())}), 1);
        for (int i = 0; i < 5000 && lines_.waiting() == 0; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(lines_.waiting(), 1) << "the watcher waits for the lines";
    }
    void TearDown() override {
        RECORD({"", 0});
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }

    PtyPair pair_;
    PortMapping mapping_{5, pair_.near()};
    WaitingModemLines lines_{pair_.near()};
    std::string folder_ = temporaryFolder();
    std::string path_ = folder_ + "/lines.pcapng";
};

struct SignalCase {
    Disposition disposition;
    bool whileWaiting; // set after the watcher started, else before
};

class ProgramSignalsAround : public LineWatcher, public testing::WithParamInterface<SignalCase> {};

TEST_P(ProgramSignalsAround, CloseReturnsAndTheProgramLives) {
    std::unique_ptr<ProgramSignals> program;
    if (!GetParam().whileWaiting)
        program = std::make_unique<ProgramSignals>(GetParam().disposition);
    openWatched();
    if (GetParam().whileWaiting) program = std::make_unique<ProgramSignals>(GetParam().disposition);
    const auto start = std::chrono::steady_clock::now();
    CLOSECOM();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(lines_.waiting(), 0);
    program.reset();
    EXPECT_EQ(RECORD({"", 0}), 1);
    const Recorded read = readRecord(path_);
    EXPECT_EQ(read.status, 0);
    ASSERT_GE(read.packets.size(), 2u);
    EXPECT_EQ(read.packets[read.packets.size() - 2].comment, "Fermeture de COM5");
}

std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    for (const Disposition& d : dispositions)
        for (const bool whileWaiting : {false, true}) cases.push_back({d, whileWaiting});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dispositions, ProgramSignalsAround, testing::ValuesIn(signalCases()),
                         [](const testing::TestParamInfo<SignalCase>& p) {
                             return std::string(p.param.disposition.name) +
                                    (p.param.whileWaiting ? "WhileWaiting" : "Before");
                         });

// A child of fork closes the port, which the parent still watches.
TEST_F(LineWatcher, AForkedChildClosesThePortWithoutThem) {
    SKIP_FORK_WITH_THREADS();
    openWatched();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CLOSECOM();
        std::exit(0);
    }
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 10000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(1ms);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(ended, child) << "the child ended by itself";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(lines_.waiting(), 1) << "the parent's watcher goes on";
    CLOSECOM();
    EXPECT_EQ(lines_.waiting(), 0);
}

// A driver with no wait for its lines: the watcher ends at once, the port
// and its record go on, and the next record starts the watcher again.
TEST(LineWatcherWithoutDriverWait, EndsAtOnceAndStartsAgainWithTheNextRecord) {
    PtyPair pair;
    PortMapping mapping{5, pair.near()};
    WaitingModemLines lines{pair.near(), false};
    const std::string folder = temporaryFolder();
    const std::string first = folder + "/first.pcapng";
    const std::string second = folder + "/second.pcapng";
    const auto asked = [&lines](int count) {
        for (int i = 0; i < 5000 && lines.waitsAsked() < count; ++i)
            std::this_thread::sleep_for(1ms);
        return lines.waitsAsked();
    };
    ASSERT_EQ(openCom("COM5,9600,N,8,1"), 5);
    ASSERT_EQ(RECORD({first.data(), int32_t(first.size())}), 1);
    EXPECT_EQ(asked(1), 1);
    EXPECT_EQ(RECORD({"", 0}), 1);
    ASSERT_EQ(RECORD({second.data(), int32_t(second.size())}), 1);
    EXPECT_EQ(asked(2), 2) << "started again";
    sendString("ligne");
    const auto start = std::chrono::steady_clock::now();
    CLOSECOM();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(RECORD({"", 0}), 1);
    for (const std::string& path : {first, second}) {
        const Recorded read = readRecord(path);
        EXPECT_EQ(read.status, 0) << path;
        if (path == second) {
            EXPECT_TRUE(std::any_of(read.packets.begin(), read.packets.end(),
                                    [](const RecordedPacket& p) { return p.data == "ligne"; }));
        }
        unlink(path.c_str());
    }
    rmdir(folder.c_str());
}

} // namespace
