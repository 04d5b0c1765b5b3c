// The libraries against their limits: call costs, delay accuracy, and the
// loopback plug and a pseudo-terminal against what the line allows.
#include "bench_report.h"
#include "dapsen.h"
#include "quorlin_calls.h"
#include "receiving_calls.h"
#include "serial_peer.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/ioctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// COM2 on the loopback plug or on a pseudo-terminal pair, opened for a
// benchmark.
class Line {
  public:
    explicit Line(bool pseudoTerminal) {
        if (pseudoTerminal) pair_ = std::make_unique<PtyPair>();
        mapping_ = std::make_unique<PortMapping>(2, pair_ ? pair_->near() : "loopback");
        openCom("COM2,115200,N,8,1");
    }
    const PtyPair* pair() const { return pair_.get(); }

  private:
    std::unique_ptr<PtyPair> pair_;
    std::unique_ptr<PortMapping> mapping_;
};

template <typename Call> void callCost(benchmark::State& state, Call call) {
    Line line(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(call());
    state.SetLabel(state.range(0) ? "pty" : "loopback");
}

void TimereadCall(benchmark::State& s) {
    callCost(s, TIMEREAD);
}
void TimereadusCall(benchmark::State& s) {
    callCost(s, TIMEREADUS);
}
void CtsCall(benchmark::State& s) {
    callCost(s, CTS);
}
void ReadbyteCall(benchmark::State& s) {
    callCost(s, READBYTE);
}
void InbufferCall(benchmark::State& s) {
    callCost(s, INBUFFER);
}

// One bare ioctl on a pseudo-terminal: what a line read costs at the least.
void BareIoctl(benchmark::State& state) {
    PtyPair pair;
    const int fd = open(pair.near().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int waiting = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ioctl(fd, FIONREAD, &waiting));
    close(fd);
}

BENCHMARK(TimereadCall)->Arg(0);
BENCHMARK(TimereadusCall)->Arg(0);
BENCHMARK(CtsCall)->Arg(0)->Arg(1);
BENCHMARK(ReadbyteCall)->Arg(0)->Arg(1);
BENCHMARK(InbufferCall)->Arg(0)->Arg(1);
BENCHMARK(BareIoctl);

// (measured - requested) over many waits: median and 99th percentile, and
// the earliest, which must not be negative.
template <typename Wait>
void delayAccuracy(benchmark::State& state, int64_t requestedNs, int samples, Wait wait) {
    const bool realtime = state.range(1) != 0;
    if (realtime) REALTIME();
    std::vector<double> lateUs;
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            const int64_t start = nowNs();
            wait();
            lateUs.push_back(double(nowNs() - start - requestedNs) / 1000);
        }
    }
    if (realtime) NORMALTIME();
    std::sort(lateUs.begin(), lateUs.end());
    state.counters["median_us"] = lateUs[lateUs.size() / 2];
    state.counters["p99_us"] = lateUs[lateUs.size() * 99 / 100];
    state.counters["earliest_us"] = lateUs.front();
    state.SetLabel(realtime ? "REALTIME" : "NORMALTIME");
}

void DelayMs(benchmark::State& state) {
    const double ms = double(state.range(0));
    delayAccuracy(state, int64_t(ms * 1e6), int(3000 / ms) / 10 + 20, [ms] { DELAY(ms); });
}

void DelayUs(benchmark::State& state) {
    const auto us = int32_t(state.range(0));
    delayAccuracy(state, int64_t(us) * 1000, 500, [us] { DELAYUS(us); });
}

BENCHMARK(DelayMs)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DelayUs)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A long SENDSTRING on the loopback plug at 115200 8N1: 11520 bytes/s at most.
void LoopbackLineRate(benchmark::State& state) {
    PortMapping mapping(2, "loopback");
    openCom("COM2,115200,N,8,1");
    const std::string data(23040, 'x'); // two seconds of line
    double rate = 0;
    for (auto _ : state) {
        CLEARBUFFER();
        const int64_t start = nowNs();
        sendString(data);
        size_t received = 0;
        while (received < data.size()) {
            received += readString().size();
            DELAY(1);
        }
        rate = double(data.size()) / (double(nowNs() - start) / 1e9);
    }
    reportFigure(state, rate, 11520, 0.98, Better::Higher, "bytes/s, never above the reference");
}
BENCHMARK(LoopbackLineRate)->Iterations(1)->Unit(benchmark::kMillisecond);

// A megabyte handed to a pseudo-terminal by SENDSTRING, against python3-serial
// writing the same megabyte over the same kind of pair.
void SendstringMegabyte(benchmark::State& state) {
    const std::string folder = temporaryFolder();
    const std::string file = folder + "/megabyte";
    const std::string data = everyByte(1 << 20);
    writeWholeFile(file, data);
    double ours = 0, python = 0;
    for (auto _ : state) {
        {
            PtyPair pair;
            PortMapping mapping(2, pair.near());
            openCom("COM2,115200,N,8,1");
            PeerProcess receiver(
                {"receive", pair.far(), std::to_string(data.size()), folder + "/got"});
            receiver.waitForLine("ready", 10000);
            const int64_t start = nowNs();
            sendString(data);
            ours = double(data.size()) / (double(nowNs() - start) / 1e9);
            receiver.wait(30000);
            CLOSECOM();
        }
        {
            PtyPair pair;
            PeerProcess receiver(
                {"receive", pair.far(), std::to_string(data.size()), folder + "/got"});
            receiver.waitForLine("ready", 10000);
            PeerProcess sender({"send", pair.near(), file});
            const std::string took = sender.nextLine(30000);
            python = double(data.size()) / std::stod(took.substr(5));
            receiver.wait(30000);
        }
    }
    unlink(file.c_str());
    unlink((folder + "/got").c_str());
    rmdir(folder.c_str());
    reportFigure(state, ours, python, 1.0, Better::Higher, "bytes/s");
}
BENCHMARK(SendstringMegabyte)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU per second of a thread that wakes every millisecond and does nothing
// else: what a 1 kHz poll costs on this machine now.
double millisecondWakerCpuMsPerS(int64_t forNs) {
    const int64_t startNs = nowNs(), startCpuNs = threadCpuNs();
    while (nowNs() - startNs < forNs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return double(threadCpuNs() - startCpuNs) / 1e6 / (double(nowNs() - startNs) / 1e9);
}

// The loopback plug's own cost while a long SENDSTRING waits for the line:
// milliseconds of CPU per second of line time, against a thread waking every
// millisecond, measured next to it.
void LoopbackSendCpu(benchmark::State& state) {
    const auto baud = int(state.range(0));
    PortMapping mapping(2, "loopback");
    openCom("COM2," + std::to_string(baud) + ",N,8,1");
    const std::string data(size_t(baud / 10) * 3, 'x'); // three seconds of line
    double cpuMsPerLineS = 0, wakerCpuMsPerS = 0;
    for (auto _ : state) {
        CLEARBUFFER();
        const int64_t startNs = nowNs(), startCpuNs = threadCpuNs();
        sendString(data);
        const int64_t tookNs = nowNs() - startNs;
        cpuMsPerLineS = double(threadCpuNs() - startCpuNs) / 1e6 / (double(tookNs) / 1e9);
        wakerCpuMsPerS = millisecondWakerCpuMsPerS(tookNs);
    }
    reportFigure(state, cpuMsPerLineS, wakerCpuMsPerS, 1, Better::Lower,
                 "ms of CPU per s of line, against a thread waking every 1 ms");
}
BENCHMARK(LoopbackSendCpu)->Arg(115200)->Arg(921600)->Iterations(1)->Unit(benchmark::kMillisecond);

long residentKb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A peer sending as fast as a pseudo-terminal takes it while the program
// polls only without waiting, then fetches one whole string: how much memory
// the library grows by, against its receive queue, and the CPU time of each
// call (wall time here is mostly the scheduler's).
void ReceiveFloodMemory(benchmark::State& state) {
    PtyPair pair;
    PortMapping mapping(2, pair.near());
    openCom("COM2,115200,N,8,1");
    PeerProcess peer({"flood", pair.far(), std::to_string(1 << 30)});
    // Call times by whole microseconds, counted in place: a list of them
    // would be the biggest thing in memory.
    std::vector<int64_t> callsByUs(10001);
    int64_t longestNs = 0, calls = 0;
    const long startKb = residentKb();
    long peakKb = startKb;
    for (auto _ : state) {
        const int64_t endNs = nowNs() + 3'000'000'000;
        for (int i = 0; nowNs() < endNs; ++i) {
            const int64_t callCpuNs = threadCpuNs();
            receivingCall(i);
            const int64_t tookNs = threadCpuNs() - callCpuNs;
            longestNs = std::max(longestNs, tookNs);
            ++callsByUs[size_t(std::min<int64_t>(tookNs / 1000, 10000))];
            ++calls;
            if (i % 1000 == 999) peakKb = std::max(peakKb, residentKb());
        }
        benchmark::DoNotOptimize(READSTRING());
        peakKb = std::max(peakKb, residentKb());
    }
    CLOSECOM();
    int64_t counted = 0;
    size_t p999Us = 0;
    while (counted + callsByUs[p999Us] < calls * 999 / 1000) counted += callsByUs[p999Us++];
    state.counters["call_p999_us"] = double(p999Us + 1); // the bucket's upper end
    state.counters["call_longest_us"] = double(longestNs) / 1e3;
    reportFigure(state, double(peakKb - startKb), QUORLIN_RECEIVE_QUEUE / 1024.0, 4, Better::Lower,
                 "KB of resident growth, against the receive queue");
}
BENCHMARK(ReceiveFloodMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
