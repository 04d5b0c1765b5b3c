// The routine OPENCOM calls back while it waits on a network server: on the
// calling thread, every few tens of milliseconds, and only within OPENCOM.
#include "quorlin_calls.h"
#include "remote_servers.h"

#include <chrono>
#include <gtest/gtest.h>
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

} // namespace
