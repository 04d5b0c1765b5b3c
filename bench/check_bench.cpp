// What quorlin-check measures and costs: the loopback plug's throughput
// against the line's limit, the check's own CPU at 115200 baud, and how late a
// byte comes back on the plug and on a pseudo-terminal pair that echoes.
#include "bench_report.h"
#include "line_check.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <atomic>

namespace {

double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

quorlin::CheckReport runCheck(const std::string& settings, double seconds, int latency) {
    quorlin::CheckRequest request;
    request.portA = 2;
    request.settings = *quorlin::parseLineSettings("COM2," + settings);
    request.seconds = seconds;
    request.latencyCount = latency;
    std::string why;
    auto check = quorlin::LineCheck::open(request, why);
    const std::atomic<bool> stop{false};
    return check ? check->run(stop) : quorlin::CheckReport{};
}

// The pattern through the loopback plug for five seconds: what came back per
// second against the line's limit.
void CheckThroughputLoopback(benchmark::State& state) {
    const PortMapping plug(2, "loopback");
    const std::string settings = std::to_string(state.range(0)) + ",N,8,1";
    double ratio = 0;
    for (auto _ : state) {
        const quorlin::CheckReport report = runCheck(settings, 5, 0);
        ratio = report.directions.empty() ? 0 : report.directions[0].lineRatio;
    }
    reportFigure(state, ratio, 1.0, 0.99, Better::Higher,
                 "bytes back per second against the line's limit at " + settings);
}
BENCHMARK(CheckThroughputLoopback)
    ->Arg(9600)
    ->Arg(115200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The check's own CPU (every thread of its process) through the loopback plug
// at 115200 baud, against one core.
void CheckCpuAt115200(benchmark::State& state) {
    const PortMapping plug(2, "loopback");
    double msPerS = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuNs();
        const int64_t start = nowNs();
        runCheck("115200,N,8,1", 5, 0);
        msPerS = (processCpuNs() - cpuStart) / 1e6 / (double(nowNs() - start) / 1e9);
    }
    reportFigure(
        state, msPerS, 1000.0, 0.02, Better::Lower,
        "ms of CPU per s of a check at 115200 baud on the loopback plug, against one core");
}
BENCHMARK(CheckCpuAt115200)->Iterations(1)->Unit(benchmark::kMillisecond);

// 500 single bytes timed back at 115200 baud: on the loopback plug (Arg 0) and
// on a pseudo-terminal pair with python3-serial echoing at the far end (Arg 1,
// tests/peer/faulty_echo.py with no fault).
// Median and 99th percentile; the figure is the median against a byte's time.
void CheckLatency(benchmark::State& state) {
    std::unique_ptr<PtyPair> pair;
    std::unique_ptr<ChildProcess> echo;
    std::unique_ptr<PortMapping> port;
    if (state.range(0) == 0) {
        port = std::make_unique<PortMapping>(2, "loopback");
    } else {
        pair = std::make_unique<PtyPair>();
        port = std::make_unique<PortMapping>(2, pair->near());
        echo = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", FAULTY_ECHO, pair->far()});
        echo->waitForLine("ready", 10000);
    }
    quorlin::CheckReport report;
    for (auto _ : state) report = runCheck("115200,N,8,1", 0.2, 500);
    const std::vector<double>& us = report.latency ? report.latency->us : std::vector<double>{};
    const double median = us.empty() ? 0 : us[us.size() / 2];
    state.counters["p99_us"] = us.empty() ? 0 : us[std::min(us.size() - 1, us.size() * 99 / 100)];
    reportFigure(state, median, 86.8, 1e9, Better::Lower,
                 std::string(state.range(0) == 0 ? "loopback plug" : "pseudo-terminal echo") +
                     ": median us for a byte to come back, against one byte's time");
}
BENCHMARK(CheckLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
