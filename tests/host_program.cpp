// A program that hosts Quorlin and does to its own process what a careful
// user's program may: fork, wait for SIGTERM on a signalfd, cancel a thread,
// run at real-time priority. COM3 is the port under test (QUORLIN_COM3), COM2
// the loopback plug, COM4 a server that never answers; QUORLIN_RECORD records.
// Says "pid N" first, then what it saw, line by line; exits 1 once something
// it checks does not hold.
//   host_program fork ACTION   opens COM3, forks; the child does ACTION (exit,
//                              exec, closecom, stoprecord, ownrecord, closefrom)
//   host_program sigterm       opens COM3, then takes SIGTERM on a signalfd
//   host_program cancel WHAT   cancels a thread waiting in WHAT (readstring,
//                              sendstring, sendbyte, delay, opencom)
//   host_program realtime      REALTIME, then a SENDSTRING that COM3 holds back
#include "quorlin_calls.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

void say(const std::string& words) {
    std::printf("%s\n", words.c_str());
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& words) {
    say("failed: " + words);
    std::exit(1);
}

void openPort(const std::string& settings, int16_t expected) {
    if (openCom(settings) != expected) fail("OPENCOM " + settings);
}

// Some traffic both ways: what the loopback plug sends back is read.
void traffic(const std::string& bytes) {
    sendString(bytes);
    TIMEOUTS(200);
    readString();
    TIMEOUTS(0);
}

// The child's exit status, or -1 when it has not ended after 10 s (it is then
// killed).
int waitForChild(pid_t child) {
    for (int i = 0; i < 10000; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(1000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// What a child of fork does; its exit status says whether it went right.
int childAction(const std::string& action) {
    if (action == "exit") std::exit(0);
    if (action == "exec") {
        execl("/bin/sh", "sh", "-c", "exit 0", static_cast<char*>(nullptr));
        return 3;
    }
    if (action == "closecom") {
        CLOSECOM();
        std::exit(INBUFFER() == 0 ? 0 : 4);
    }
    if (action == "stoprecord") std::exit(RECORD({"", 0}) == 1 && RECORDSTATE() == 0 ? 0 : 5);
    if (action == "ownrecord") {
        // A port of its own, recorded beside the parent's file.
        if (openCom("COM2,115200,N,8,1") != 2) return 6;
        sendString("enfant");
        const std::string back = readBytes(6, 5000);
        CLOSECOM();
        std::exit(back == "enfant" && RECORDSTATE() == 1 ? 0 : 7);
    }
    if (action == "closefrom") {
        // Every descriptor closed, its numbers reused for files of the
        // child's own: the port's close must touch none of them.
        close_range(3, ~0U, 0);
        constexpr int last = 40;
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < last;
             fd = open("/dev/null", O_RDONLY)) {
        }
        CLOSECOM();
        for (int fd = 3; fd <= last; ++fd)
            if (fcntl(fd, F_GETFD) < 0) std::exit(8);
        std::exit(0);
    }
    return 9;
}

int forkWhileOpen(const std::string& action) {
    openPort("COM3,115200,N,8,1", 3);
    traffic("avant");
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) _exit(childAction(action));
    say("child " + std::to_string(child));
    say("child ended " + std::to_string(waitForChild(child)));
    traffic("après");
    if (RECORDSTATE() != 1) fail("the parent's record stopped");
    CLOSECOM();
    return 0;
}

int sigtermOnSignalfd() {
    openPort("COM3,115200,N,8,1", 3);
    traffic("avant");
    // Blocked once the library's threads run, as a program that sets up its
    // signal handling after opening the port.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &term, nullptr) != 0) fail("sigprocmask");
    const int fd = signalfd(-1, &term, SFD_CLOEXEC);
    if (fd < 0) fail("signalfd");
    say("ready");
    signalfd_siginfo info{};
    if (read(fd, &info, sizeof info) != sizeof info) fail("read signalfd");
    say("read signal " + std::to_string(info.ssi_signo));
    traffic("après");
    CLOSECOM();
    return 0;
}

// A routine that waits, in a thread of its own.
const std::map<std::string, std::function<void()>> waitingRoutines = {
    {"readstring",
     [] {
         TIMEOUTS(30000);
         readString();
     }},
    {"sendstring", [] { sendString(std::string(1 << 22, 's')); }},
    {"sendbyte",
     [] {
         // Beyond the plug's transmit buffer, each byte waits for room.
         for (;;) SENDBYTE('b');
     }},
    {"delay", [] { DELAY(30000); }},
    {"opencom", [] { openCom("COM4,9600,N,8,1"); }},
};

// AddressSanitizer's, when built with it: it clears its marks on the stack
// for a thrown exception, not for the C library's unwinding of a cancelled
// thread, whose end would otherwise trip on the marks the unwound frames left
// below this one.
extern "C" void __asan_unpoison_memory_region(const volatile void* start, size_t size)
    __attribute__((weak));

void clearStackMarks(void*) {
    if (!__asan_unpoison_memory_region) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    const char here = 0;
    __asan_unpoison_memory_region(low, size_t(&here - static_cast<const char*>(low)));
}

void* runRoutine(void* routine) {
    pthread_cleanup_push(clearStackMarks, nullptr);
    (*static_cast<const std::function<void()>*>(routine))();
    pthread_cleanup_pop(0);
    return nullptr;
}

int cancelIn(const std::string& what) {
    const auto routine = waitingRoutines.find(what);
    if (routine == waitingRoutines.end()) fail("no routine " + what);
    // At 300 baud the plug holds a sender back.
    openPort("COM3,300,N,8,1", 3);
    traffic("x");
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, runRoutine,
                       const_cast<void*>(static_cast<const void*>(&routine->second))) != 0)
        fail("pthread_create");
    usleep(300000);
    pthread_cancel(thread);
    timespec limit{};
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 10;
    void* result = nullptr;
    if (pthread_timedjoin_np(thread, &result, &limit) != 0) fail("the thread did not end");
    say(result == PTHREAD_CANCELED ? "cancelled" : "ended uncancelled");
    // Usable afterwards: the lock was released, the port or a new one works.
    if (what == "opencom") openPort("COM3,300,N,8,1", 3);
    CLEARBUFFER();
    sendString("ok");
    say("read back " + readBytes(2, 2000));
    say("record " + std::to_string(RECORDSTATE()));
    CLOSECOM();
    return 0;
}

// CPU seconds of the process's threads other than this one.
double otherThreadsCpuS() {
    double seconds = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0 || tid == gettid()) continue;
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
        FILE* stat = std::fopen(path.c_str(), "re");
        if (!stat) continue;
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[n] = 0;
        // utime and stime: fields 14 and 15, counted after the ")" that ends
        // the name (field 2).
        const char* after = std::strrchr(line, ')');
        unsigned long user = 0, system = 0;
        if (after && std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                 &user, &system) == 2)
            seconds += double(user + system) / double(ticks);
    }
    closedir(tasks);
    return seconds;
}

bool otherThreadsAtNormalPolicy() {
    bool normal = true;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid > 0 && tid != gettid() && sched_getscheduler(tid) != SCHED_OTHER) normal = false;
    }
    closedir(tasks);
    return normal;
}

int realTime() {
    REALTIME();
    say(sched_getscheduler(0) == SCHED_FIFO ? "real-time" : "not real-time");
    openPort("COM3,115200,N,8,1", 3);
    traffic("avant");
    say(otherThreadsAtNormalPolicy() ? "library threads normal" : "library threads real-time");
    // Nobody reads the far end: the line takes a little and then nothing.
    sendString(std::string(1 << 23, 'r'));
    say("returned");
    say("library cpu " + std::to_string(otherThreadsCpuS()));
    CLOSECOM();
    NORMALTIME();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    say("pid " + std::to_string(getpid()));
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string argument = argc > 2 ? argv[2] : "";
    if (mode == "fork") return forkWhileOpen(argument);
    if (mode == "sigterm") return sigtermOnSignalfd();
    if (mode == "cancel") return cancelIn(argument);
    if (mode == "realtime") return realTime();
    return 2;
}
