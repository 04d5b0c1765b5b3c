// With no memory left, every routine returns its failure value (or its
// normal one), the process lives, and no received byte is lost.
#include "quorlin_calls.h"

#include <gtest/gtest.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Holds the rest of the address space allowed, so that the next allocation
// fails.
class MemoryHog {
  public:
    MemoryHog() { blocks_.reserve(1 << 20); }
    ~MemoryHog() { release(); }
    void take() {
        for (size_t size = 1 << 20; size >= 16; size /= 2) {
            while (blocks_.size() < blocks_.capacity()) {
                char* block = new (std::nothrow) char[size];
                if (!block) break;
                blocks_.push_back(block);
            }
        }
    }
    void release() {
        for (char* block : blocks_) delete[] block;
        blocks_.clear();
    }

  private:
    std::vector<char*> blocks_;
};

// Address space now in use, in bytes.
rlim_t addressSpaceInUse() {
    FILE* status = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (status) {
        if (fscanf(status, "%lu", &pages) != 1) pages = 0;
        fclose(status);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// The child's steps; its exit status says which first went wrong.
int runOutOfMemory() {
    PortMapping com2(2, "loopback");
    if (openCom("COM2,115200,N,8,1") != 2) return 10;
    const std::string data(200, 'q');
    sendString(data);
    if (waitForInbuffer(int16_t(data.size())) != int16_t(data.size())) return 11;
    // Everything the steps below need is had before memory runs out.
    std::string got;
    got.reserve(2 * data.size());
    const std::string commas(1 << 20, ',');
    MemoryHog hog;
    const rlimit limit{addressSpaceInUse(), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 12;
    hog.take();
    const quorlin_text first = READSTRING();
    got.append(first.data, size_t(first.size));
    const int16_t waiting = INBUFFER();
    if (waiting < 0 || size_t(waiting) + got.size() != data.size()) return 13;
    const quorlin_text info = PORTINFO(2);
    if (info.size < 0) return 14;
    hog.release();
    got += readString();
    if (got != data) return 15;
    hog.take();
    if (openCom(commas) != 0) return 16;
    const int16_t opened = openCom("COM2,9600,N,8,1");
    if (opened != 0 && opened != 2) return 17;
    CLOSECOM();
    return 0;
}

TEST(Quorlin, OutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs more address space than any limit leaves";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(runOutOfMemory());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
