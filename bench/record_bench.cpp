// What a record of the line costs: appending received bytes to it, and the
// CPU of a program that records a 115200-baud line both ways.
#include "bench_durations.h"
#include "bench_report.h"
#include "quorlin_calls.h"
#include "record/line_record.h"
#include "scratch_file.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One byte's time on a 115200-baud line (8N1), in ns.
constexpr double byteAt115200Ns = 1e9 / 11520.0;

double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

off_t fileSize(const std::string& path) {
    struct stat file {};
    return stat(path.c_str(), &file) == 0 ? file.st_size : 0;
}

// Received chunks of state.range(0) bytes appended to a running record, its
// file written meanwhile by its own thread: ns of CPU per byte, that thread's
// share included, against one byte's time at 115200 baud. The chunks come in
// batches below the record's bound, each written out before the next, so
// that every packet reaches the file: dropping them would cost less.
void RecordReceivedBytes(benchmark::State& state) {
    const auto chunkSize = size_t(state.range(0));
    const std::string chunk(chunkSize, 'r');
    const off_t packetSize = 32 + off_t((12 + chunkSize + 3) / 4 * 4);
    const size_t batch = size_t((2 << 20) / packetSize);
    constexpr int batches = 8;
    ScratchFile scratch("bench.pcapng");
    quorlin::LineRecord record(quorlin::RecordFile::create(scratch.path));
    double cpuNs = 0;
    for (auto _ : state) {
        for (int b = 0; b < batches; ++b) {
            const off_t before = fileSize(scratch.path);
            const double cpuStart = processCpuNs();
            for (size_t i = 0; i < batch; ++i) record.received(chunk.data(), chunk.size());
            while (fileSize(scratch.path) < before + off_t(batch) * packetSize)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cpuNs += processCpuNs() - cpuStart;
        }
    }
    record.stop();
    reportFigure(state, cpuNs / double(batches * batch * chunkSize), byteAt115200Ns, 0.01,
                 Better::Lower,
                 "ns of CPU per byte in chunks of " + std::to_string(chunkSize) +
                     ", against one byte's time at 115200 baud");
}
BENCHMARK(RecordReceivedBytes)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The loopback plug at 115200 baud fed at its own rate: 115 bytes each 10 ms,
// read back as they come. Milliseconds of the process's CPU per second.
double lineBothWaysCpuMsPerS(double seconds) {
    const std::string chunk(115, 'b');
    const int64_t startNs = nowNs();
    const double cpuStart = processCpuNs();
    for (int64_t slotNs = startNs; slotNs - startNs < int64_t(seconds * 1e9);) {
        sendString(chunk);
        while (nowNs() < slotNs + 10'000'000) {
            readString();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        slotNs += 10'000'000;
    }
    return (processCpuNs() - cpuStart) / 1e6 / (double(nowNs() - startNs) / 1e9);
}

// The same run without and with a record, alternating, each taken at its
// lowest (the least disturbed by the rest of the machine): the CPU the record
// adds, against one core.
void RecordCpuAt115200(benchmark::State& state) {
    const double seconds = benchSeconds("RECORD", 5, 1);
    PortMapping mapping(2, "loopback");
    openCom("COM2,115200,N,8,1");
    ScratchFile scratch("bench.pcapng");
    double without = 1e9, with = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            without = std::min(without, lineBothWaysCpuMsPerS(seconds));
            RECORD({scratch.path.data(), int32_t(scratch.path.size())});
            with = std::min(with, lineBothWaysCpuMsPerS(seconds));
            RECORD({"", 0});
            unlink(scratch.path.c_str());
        }
    }
    CLOSECOM();
    state.counters["without_ms_per_s"] = without;
    state.counters["with_ms_per_s"] = with;
    reportFigure(state, std::max(with - without, 0.0), 1000.0, 0.01, Better::Lower,
                 "ms of CPU per s added by recording, against one core");
}
BENCHMARK(RecordCpuAt115200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
