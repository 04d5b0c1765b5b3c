// A child of fork made while other threads are inside routines: it takes a
// fresh port state and leaves the parent's, which those threads may have
// been changing, unfreed, even at its exit; its own routines work. Not built with the
// sanitizers, whose allocators cannot be used in such a child and which
// would not take this program's operator delete.
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How a child ends: its own port worked, the parent's block was freed, its
// own port failed.
enum ChildEnd { childOk = 0, parentsStateFreed = 1, ownPortFailed = 2 };

// The parent's block that a child must never free.
void* volatile watchedBlock = nullptr;

void freed(void* block) {
    if (block && block == watchedBlock) _exit(parentsStateFreed);
}

int childsOwnPort() {
    if (openCom("COM2,115200,N,8,1") != 2) return ownPortFailed;
    sendString("enfant");
    const std::string echoed = readBytes(6, 5000);
    CLOSECOM();
    return echoed == "enfant" ? childOk : ownPortFailed;
}

int endOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ForkedChild, TakesAFreshPortAndLeavesTheParentsUnfreed) {
    const PortMapping com2{2, "loopback"};
    ASSERT_EQ(openCom("COM2,115200,N,8,1"), 2);
    const std::string sent(200, 'p');
    sendString(sent);
    TIMEOUTS(100);
    ASSERT_EQ(waitForInbuffer(int16_t(sent.size())), int16_t(sent.size()));
    // What READSTRING returned is the port's own block, kept until the next.
    const quorlin_text read = READSTRING();
    ASSERT_EQ(std::string(read.data, size_t(read.size)), sent);
    watchedBlock = const_cast<char*>(read.data);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Ended with exit, so that the library's state is destroyed too.
    if (child == 0) std::exit(childsOwnPort());
    watchedBlock = nullptr;
    EXPECT_EQ(endOf(child), childOk);
    EXPECT_EQ(readString(), "") << "the parent's port goes on";
    TIMEOUTS(0);
}

// Threads in READSTRING on a flowing line and in OPENCOM of a device and of
// the plug while the program forks again and again: every child ends well.
TEST(ForkedChild, ForkLoopAgainstThreadsInReadstringAndOpencom) {
    const PtyPair pair;
    const PortMapping com2{2, "loopback"}, com3{3, pair.near()};
    std::atomic<bool> stop{false};
    std::thread reading([&stop] {
        while (!stop) {
            TIMEOUTS(5);
            sendString(std::string(300, 'r'));
            (void)readString();
        }
    });
    std::thread opening([&stop] {
        for (int i = 0; !stop; ++i) openCom(i % 2 ? "COM3,115200,N,8,1" : "COM2,115200,N,8,1");
    });
    constexpr int forks = 300;
    int failed = 0, lastEnd = 0;
    for (int i = 0; i < forks; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) std::exit(childsOwnPort());
        if (const int end = endOf(child); end != childOk) {
            ++failed;
            lastEnd = end;
        }
    }
    stop = true;
    reading.join();
    opening.join();
    CLOSECOM();
    TIMEOUTS(0);
    EXPECT_EQ(failed, 0) << "of " << forks << " children; the last ended with " << lastEnd;
}

} // namespace

// Replaced together, so that every block goes through malloc and free.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size > 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    freed(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    freed(block);
    std::free(block);
}
