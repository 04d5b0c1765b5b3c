// The routine OPENCOM calls back while it waits on a network server: on the
// calling thread, every few tens of milliseconds, and only within OPENCOM.
#include "quorlin_calls.h"
#include "remote_servers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// Accepts and never answers; reads until the client goes.
void silent(int fd) {
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0 || recv(fd, chunk, sizeof chunk, 0) <= 0) return;
    }
}

struct Calls {
    std::vector<std::thread::id> threads;
    bool insideOpencom = true; // cleared once OPENCOM has returned
    int afterReturn = 0;

    static void record(void* context) {
        auto* calls = static_cast<Calls*>(context);
        calls->threads.push_back(std::this_thread::get_id());
        if (!calls->insideOpencom) ++calls->afterReturn;
    }
};

class OpeningWait : public testing::Test {
  protected:
    void TearDown() override {
        OPENCOMWAIT(nullptr, nullptr);
        TIMEOUTS(0);
        CLOSECOM();
        unsetenv("QUORLIN_COM1");
    }
    void map(const std::string& url) { setenv("QUORLIN_COM1", url.c_str(), 1); }
    Calls calls;
};

TEST_F(OpeningWait, CallsBackOnTheCallingThreadUntilASilentServerTimesOut) {
    ScriptedServer server(silent);
    map(server.url());
    OPENCOMWAIT(Calls::record, &calls);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(openCom("COM1,9600,N,8,1"), 0);
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
    calls.insideOpencom = false;
    // About one call per 30 ms: a tenth of that cannot flake.
    EXPECT_GE(int64_t(calls.threads.size()), waitedMs / 300) << waitedMs << " ms";
    for (const std::thread::id id : calls.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(OpeningWait, IsNeverCalledOutsideOpencom) {
    ScriptedServer server(silent);
    OPENCOMWAIT(Calls::record, &calls);
    // A raw port opens at once; its waits on the open port are not OPENCOM's.
    map(server.url("tcp"));
    ASSERT_EQ(openCom("COM1,9600,N,8,1"), 1);
    calls.insideOpencom = false;
    TIMEOUTS(300);
    EXPECT_EQ(readString(), "");
    DELAY(100);
    sendString("x");
    CLOSECOM();
    EXPECT_EQ(calls.afterReturn, 0);
}

TEST_F(OpeningWait, ClearedItIsNotCalled) {
    ScriptedServer server(silent);
    map(server.url());
    OPENCOMWAIT(Calls::record, &calls);
    OPENCOMWAIT(nullptr, &calls);
    EXPECT_EQ(openCom("COM1,9600,N,8,1"), 0);
    EXPECT_TRUE(calls.threads.empty());
}

// A callback that calls every routine on its first run, as a careless
// program might: the nested OPENCOM is refused, the rest answer as with no
// port open, and the callback never runs inside itself.
struct CallingEverything {
    int depth = 0, deepest = 0, runs = 0;
    int16_t nestedOpen = -1, recordStarted = -1, lines = -1, readByte = 0, inBuffer = -1,
            outBuffer = -1;
    std::string readText = "unset", recordPath;
    uint32_t errorCount = 1;

    static void run(void* context) {
        auto* calls = static_cast<CallingEverything*>(context);
        calls->deepest = std::max(calls->deepest, ++calls->depth);
        if (calls->runs++ == 0) calls->callAll();
        --calls->depth;
    }

    void callAll() {
        nestedOpen = openCom("COM1,9600,N,8,1");
        CLOSECOM();
        TXD(1);
        DTR(1);
        RTS(1);
        lines = int16_t(CTS() + DSR() + DCD() + RI() + INPUTS());
        SENDBYTE('x');
        sendString("xyz");
        readByte = READBYTE();
        readText = readString();
        inBuffer = INBUFFER();
        outBuffer = OUTBUFFER();
        CLEARBUFFER();
        BUFFERSIZE(0);
        TIMEOUTS(0);
        TIMEINIT();
        DELAY(TIMEREAD() >= 0 ? 1 : 0);
        NORMALTIME();
        PORTINFO(1);
        const quorlin_line_errors errors = LINEERRORS();
        errorCount = errors.kernel_dropped + errors.library_dropped + errors.framing +
                     errors.parity + errors.breaks;
        OPENCOMWAIT(run, this);
        recordStarted = RECORD({recordPath.data(), int32_t(recordPath.size())});
    }
};

TEST_F(OpeningWait, EveryRoutineCalledFromInsideIt) {
    // Answers only once the callback has run a few times.
    ScriptedServer server([](int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        agreeToOpen(fd);
        readRequests(fd, 0);
    });
    map(server.url());
    CallingEverything everything;
    everything.recordPath = testing::TempDir() + "opening_wait_record.pcapng";
    std::remove(everything.recordPath.c_str());
    OPENCOMWAIT(CallingEverything::run, &everything);
    EXPECT_EQ(openCom("COM1,9600,N,8,1"), 1) << "the outer OPENCOM is not disturbed";
    EXPECT_GT(everything.runs, 1);
    EXPECT_EQ(everything.deepest, 1) << "never called inside itself";
    EXPECT_EQ(everything.nestedOpen, 0);
    EXPECT_EQ(everything.lines, 0);
    EXPECT_EQ(everything.readByte, -1);
    EXPECT_EQ(everything.readText, "");
    EXPECT_EQ(everything.inBuffer, 0);
    EXPECT_EQ(everything.outBuffer, 0);
    EXPECT_EQ(everything.errorCount, 0u);
    EXPECT_EQ(everything.recordStarted, 1);
    EXPECT_EQ(RECORDSTATE(), 1);
    CLOSECOM();
    const std::string empty;
    EXPECT_EQ(RECORD({empty.data(), 0}), 1);
    std::ifstream file(everything.recordPath, std::ios::binary);
    const std::string record{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(record.find("Ouverture de COM1"), std::string::npos) << "the opening is recorded";
    EXPECT_NE(record.find("Fermeture de COM1"), std::string::npos);
    std::remove(everything.recordPath.c_str());
}

} // namespace
