// Quorlin as a guest in programs it does not know (tests/host_program.cpp):
// each row is what a program does to its own process, on each kind of port
// where it applies; the bounds are that it returned, lived, and left a
// record tshark reads.
#include "fork_with_threads.h"
#include "record_reader.h"
#include "remote_servers.h"
#include "serial_peer.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class PortKind { loopback, pty };

std::string kindName(PortKind kind) {
    return kind == PortKind::loopback ? "Loopback" : "Pty";
}

class HostProcess : public testing::Test {
  protected:
    void TearDown() override {
        for (const auto& f : made_) unlink(f.c_str());
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }

    // The host program in `mode`, with COM3 on `kind` and QUORLIN_RECORD
    // recording into path_; `prefix` goes before it (taskset).
    std::unique_ptr<ChildProcess> start(PortKind kind, const std::string& mode,
                                        const std::string& prefix = {}) {
        if (kind == PortKind::pty && !pair_) pair_ = std::make_unique<PtyPair>();
        const std::string com3 = kind == PortKind::loopback ? "loopback" : pair_->near();
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c",
            "QUORLIN_COM2=loopback QUORLIN_COM3='" + com3 + "' QUORLIN_COM4='" + com4_ +
                "' QUORLIN_RECORD='" + path_ + "' exec " + prefix + " " HOST_PROGRAM " " + mode});
        const std::string pid = child->nextLine(10000);
        EXPECT_EQ(pid.rfind("pid ", 0), 0u) << pid;
        pid_ = std::atoi(pid.c_str() + 4);
        return child;
    }

    // Every line until the program ends or is quiet for `quietMs`.
    static std::vector<std::string> linesOf(ChildProcess& child, int quietMs = 20000) {
        std::vector<std::string> said;
        for (std::string line; !(line = child.nextLine(quietMs)).empty();) said.push_back(line);
        return said;
    }

    // The record's data packets, tx and rx, in words ("tx avant", ...).
    static std::vector<std::string> dataOf(const Recorded& read) {
        std::vector<std::string> data;
        for (const auto& e : eventsOf(read))
            if (e.rfind("tx ", 0) == 0 || e.rfind("rx ", 0) == 0) data.push_back(e);
        return data;
    }
    // Every byte sent, in order.
    static std::string sentOf(const Recorded& read) {
        std::string sent;
        for (const RecordedPacket& p : read.packets)
            if (p.event == 1) sent += p.data;
        return sent;
    }

    std::string folder_ = temporaryFolder();
    std::string path_ = folder_ + "/trace.pcapng";
    std::string com4_;
    std::vector<std::string> made_;
    std::unique_ptr<PtyPair> pair_;
    int pid_ = -1;
};

// A child of fork, while the parent's port is open and recorded.
struct ForkCase {
    PortKind kind;
    const char* action;
};

class ForkedChild : public HostProcess, public testing::WithParamInterface<ForkCase> {};

TEST_P(ForkedChild, EndsAndLeavesTheParentsPortAndRecordWhole) {
    SKIP_FORK_WITH_THREADS();
    auto host = start(GetParam().kind, std::string("fork ") + GetParam().action);
    const std::vector<std::string> said = linesOf(*host);
    ASSERT_EQ(host->wait(10000), 0) << testing::PrintToString(said);
    ASSERT_EQ(said.size(), 2u) << testing::PrintToString(said);
    EXPECT_EQ(said[1], "child ended 0");
    const Recorded read = readRecord(path_);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(sentOf(read), "avantaprès") << "the parent's, and not the child's";
    const std::string childRecord = folder_ + "/trace-" + said[0].substr(6) + ".pcapng";
    made_.push_back(childRecord);
    if (std::string(GetParam().action) == "ownrecord") {
        const Recorded own = readRecord(childRecord);
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(dataOf(own), (std::vector<std::string>{"tx enfant", "rx enfant"}));
    } else {
        EXPECT_NE(access(childRecord.c_str(), F_OK), 0) << "a record of the child's";
    }
}

const ForkCase forkCases[] = {
    {PortKind::loopback, "exit"},       {PortKind::pty, "exit"},
    {PortKind::loopback, "exec"},       {PortKind::pty, "exec"},
    {PortKind::loopback, "closecom"},   {PortKind::pty, "closecom"},
    {PortKind::loopback, "stoprecord"}, {PortKind::pty, "stoprecord"},
    {PortKind::loopback, "ownrecord"},  {PortKind::pty, "ownrecord"},
    {PortKind::pty, "closefrom"},
};

INSTANTIATE_TEST_SUITE_P(Actions, ForkedChild, testing::ValuesIn(forkCases),
                         [](const testing::TestParamInfo<ForkCase>& p) {
                             std::string action = p.param.action;
                             action[0] = char(std::toupper(action[0]));
                             return kindName(p.param.kind) + action;
                         });

class SignalOnSignalfd : public HostProcess, public testing::WithParamInterface<PortKind> {};

// The program blocks SIGTERM once the port is open and recorded, and waits
// for it on a signalfd: none of the library's threads takes it.
TEST_P(SignalOnSignalfd, ReachesTheProgram) {
    auto host = start(GetParam(), "sigterm");
    ASSERT_TRUE(host->waitForLine("ready", 10000));
    kill(pid_, SIGTERM);
    EXPECT_TRUE(host->waitForLine("read signal " + std::to_string(SIGTERM), 10000));
    EXPECT_EQ(host->wait(10000), 0);
    const Recorded read = readRecord(path_);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(sentOf(read), "avantaprès");
}

INSTANTIATE_TEST_SUITE_P(Ports, SignalOnSignalfd,
                         testing::Values(PortKind::loopback, PortKind::pty),
                         [](const auto& p) { return kindName(p.param); });

// A thread cancelled while a routine waits.
struct CancelCase {
    PortKind kind;
    const char* routine;
};

class CancelledThread : public HostProcess, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledThread, UnwindsAndThePortStaysUsable) {
    // A server that never answers the settings: a network OPENCOM waits.
    ScriptedServer silent([](int fd) {
        char bytes[256];
        while (recv(fd, bytes, sizeof bytes, 0) > 0) {
        }
    });
    com4_ = silent.url();
    auto host = start(GetParam().kind, std::string("cancel ") + GetParam().routine);
    const std::vector<std::string> said = linesOf(*host);
    EXPECT_EQ(host->wait(10000), 0) << testing::PrintToString(said);
    // What the pseudo-terminal's far end sends back: nothing.
    const std::string back = GetParam().kind == PortKind::loopback ? "read back ok" : "read back ";
    EXPECT_EQ(said, (std::vector<std::string>{"cancelled", back, "record 1"}));
    EXPECT_EQ(readRecord(path_).status, 0);
}

const CancelCase cancelCases[] = {
    {PortKind::loopback, "readstring"}, {PortKind::pty, "readstring"},
    {PortKind::loopback, "sendstring"}, {PortKind::pty, "sendstring"},
    {PortKind::loopback, "sendbyte"},   {PortKind::loopback, "delay"},
    {PortKind::loopback, "opencom"},
};

INSTANTIATE_TEST_SUITE_P(Routines, CancelledThread, testing::ValuesIn(cancelCases),
                         [](const testing::TestParamInfo<CancelCase>& p) {
                             std::string routine = p.param.routine;
                             routine[0] = char(std::toupper(routine[0]));
                             return kindName(p.param.kind) + routine;
                         });

// REALTIME on one processor, a record running, a line that holds the sending
// back while the far end floods it: the library's threads run at the normal
// policy and never spin, so SENDSTRING gives up in its time.
TEST_F(HostProcess, RealTimeOnOneProcessorKeepsTheLimits) {
    pair_ = std::make_unique<PtyPair>();
    PeerProcess flood({"flood", pair_->far(), std::to_string(1 << 28)});
    auto host = start(PortKind::pty, "realtime", "taskset -c 0");
    std::vector<std::string> said;
    for (std::string line; said.size() < 4 && !(line = host->nextLine(30000)).empty();)
        said.push_back(line);
    ASSERT_EQ(said.size(), 4u) << "SENDSTRING not back: " << testing::PrintToString(said);
    EXPECT_EQ(said[1], "library threads normal");
    EXPECT_EQ(said[2], "returned");
    // The reader's share of those 5 s, and the flusher's: far from spinning.
    ASSERT_EQ(said[3].rfind("library cpu ", 0), 0u) << said[3];
    EXPECT_LT(std::atof(said[3].c_str() + 12), 1.0) << said[3];
    EXPECT_EQ(host->wait(10000), 0);
}

} // namespace
