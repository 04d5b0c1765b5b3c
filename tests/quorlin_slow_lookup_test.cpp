// A host name whose lookup is slow: OPENCOM keeps its 5 s, sleeping, and the
// lookup left running when it gives up does not outlive the library. The test
// has a mount namespace of its own in which resolv.conf names a DNS server
// written here, which holds its answers until told.
#include "process_time.h"
#include "quorlin_calls.h"
#include "remote_servers.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One address per process, so that tests run side by side each have their
// own port 53.
std::string serverAddress() {
    const unsigned pid = unsigned(getpid());
    return "127.83." + std::to_string((pid >> 8) & 0xff) + "." + std::to_string((pid & 0xff) | 1);
}

constexpr const char* slowName = "slow.tavrell.test";

// Answers every A question with 127.0.0.1 and every other with no address,
// once released or 8 s after it came; until then holds it.
class HeldDnsServer {
  public:
    HeldDnsServer() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        inet_pton(AF_INET, serverAddress().c_str(), &address.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (bound_) thread_ = std::thread([this] { serve(); });
    }
    ~HeldDnsServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    bool bound() const { return bound_; }
    size_t questions() const { return questions_; }
    void release() { released_ = true; }

  private:
    struct Held {
        std::string query;
        sockaddr_in from;
        std::chrono::steady_clock::time_point came;
    };

    void serve() {
        std::vector<Held> held;
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(held, [&](const Held& h) {
                if (!released_ && now - h.came < std::chrono::seconds(8)) return false;
                answer(h);
                return true;
            });
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            Held h{std::string(512, '\0'), {}, std::chrono::steady_clock::now()};
            socklen_t length = sizeof h.from;
            const ssize_t n = recvfrom(fd_, h.query.data(), h.query.size(), 0,
                                       reinterpret_cast<sockaddr*>(&h.from), &length);
            if (n < 12) continue;
            h.query.resize(size_t(n));
            ++questions_;
            held.push_back(h);
        }
    }

    void answer(const Held& h) {
        // The question ends after its name's labels, then type and class.
        size_t end = 12;
        while (end < h.query.size() && h.query[end] != 0) end += 1 + uint8_t(h.query[end]);
        end += 5;
        if (end > h.query.size()) return;
        const bool typeA = h.query[end - 4] == 0 && h.query[end - 3] == 1;
        std::string reply = h.query.substr(0, end);
        reply[2] = char(0x81); // a response, recursion desired
        reply[3] = char(0x80); // recursion available, no error
        reply[6] = 0;
        reply[7] = typeA ? 1 : 0;
        reply[8] = reply[9] = reply[10] = reply[11] = 0;
        if (typeA)
            reply +=
                std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x00\x04\x7f\x00\x00\x01", 16);
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&h.from),
               sizeof h.from);
    }

    int fd_;
    bool bound_ = false;
    std::atomic<bool> stop_{false}, released_{false};
    std::atomic<size_t> questions_{0};
    std::thread thread_;
};

// The library's threads: its lookups.
int threadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

class SlowLookup : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
        // This thread, and every thread and process it starts, sees our
        // resolv.conf; the machine's stays as it is.
        ASSERT_EQ(unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        writeWholeFile(resolvConf_,
                       "nameserver " + serverAddress() + "\noptions timeout:30 attempts:1\n");
        ASSERT_EQ(mount(resolvConf_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
        ASSERT_TRUE(dns_.bound());
    }
    void TearDown() override {
        umount2("/etc/resolv.conf", MNT_DETACH);
        unlink(resolvConf_.c_str());
        rmdir(folder_.c_str());
    }

    std::string folder_ = temporaryFolder();
    std::string resolvConf_ = folder_ + "/resolv.conf";
    HeldDnsServer dns_;
};

// The name leads to a raw server, where connecting is all there is to
// opening: a lookup that took its whole time would open it.
TEST_F(SlowLookup, OpensOnlyWhatIsLookedUpWithinTheLimit) {
    ScriptedServer server([](int) {});
    const int threadsBefore = threadCount();
    const std::string url = server.url();
    PortMapping com2(2, std::string("tcp://") + slowName + url.substr(url.rfind(':')));
    const StepTime held = timeOf([] { EXPECT_EQ(openCom("COM2,9600,N,8,1"), 0); });
    EXPECT_GT(dns_.questions(), 0u) << "the name went to our server";
    EXPECT_LT(held.cpuS, held.wallS / 10) << "the wait slept";
    dns_.release();
    EXPECT_EQ(openCom("COM2,9600,N,8,1"), 2) << "answered at once";
    // The lookup left behind ends once answered.
    for (int i = 0; i < 400 && threadCount() > threadsBefore; ++i) DELAY(50);
    EXPECT_EQ(threadCount(), threadsBefore);
}

// The panel's binding unloads the library at exit, perhaps with a lookup
// still running: the program must end normally once that lookup ends.
TEST_F(SlowLookup, UnloadedWhileALookupRuns) {
    PortMapping com2(2, std::string("rfc2217://") + slowName + ":" + std::to_string(freeTcpPort()));
    ChildProcess child({LOOKUP_UNLOAD_CHILD});
    ASSERT_EQ(child.nextLine(20000), "unloaded");
    dns_.release();
    EXPECT_EQ(child.wait(40000), 0);
}

} // namespace
