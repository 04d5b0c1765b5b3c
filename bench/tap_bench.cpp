// What a tap records and costs: the closest spacing of bytes on the two wires
// still recorded in their true order, and the CPU of a tap of two busy
// 115200-baud wires, on two socat pseudo-terminal pairs, the tap run in this
// process as quorlin-tap runs it; and how late a byte shows live, through the
// Wireshark extcap program and tshark.
#include "bench_report.h"
#include "quorlin_calls.h"
#include "record/record_reader.h"
#include "serial_peer.h"
#include "tap_session.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A tap of ports 7 and 8 on two pairs, recording into a scratch file while
// `play` runs on the far ends.
struct TapRun {
    PtyPair wireA, wireB;
    PortMapping com7{7, wireA.near()}, com8{8, wireB.near()};
    std::string folder = temporaryFolder();
    std::string record = folder + "/tap.pcapng";
    double cpuMsPerS = 0;

    template <typename Play> bool run(const std::string& settings, int64_t gapNs, Play play) {
        quorlin::TapRequest request;
        request.portA = 7;
        request.portB = 8;
        request.settings = *quorlin::parseLineSettings("COM7," + settings);
        request.gapNs = gapNs;
        std::string why;
        auto session = quorlin::TapSession::open(request, why);
        if (!session) return false;
        std::atomic<bool> stop{false};
        const double cpuStart = processCpuNs();
        const int64_t start = nowNs();
        std::thread tap([&] { session->run(quorlin::RecordFile::create(record), stop); });
        play(wireA.far(), wireB.far());
        stop = true;
        tap.join();
        cpuMsPerS = (processCpuNs() - cpuStart) / 1e6 / (double(nowNs() - start) / 1e9);
        return true;
    }
    ~TapRun() {
        unlink(record.c_str());
        rmdir(folder.c_str());
    }
};

void playDevices(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/python3", TWO_WIRES};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess devices(argv);
    devices.waitForLine("done", 120000);
}

// Bytes alternately on the two wires, closer and closer: the closest spacing
// at which a run of 200 is recorded in sending order, in ms, against the 16 ms
// latency timer of an FTDI adapter.
void TapOrderSpacing(benchmark::State& state) {
    double closest = 20;
    for (auto _ : state) {
        for (const double spacing : {10.0, 5.0, 2.0, 1.0, 0.5, 0.2}) {
            TapRun tap;
            constexpr int count = 200;
            tap.run("115200,N,8,1", 0, [&](const std::string& a, const std::string& b) {
                playDevices({"alternate", a, b, std::to_string(count), std::to_string(spacing)});
            });
            std::string order;
            for (const auto& packet : quorlin::readRecordFile(tap.record).packets)
                if (packet.event == 1 || packet.event == 2)
                    for (const char byte : packet.data) order += byte;
            bool inOrder = order.size() == count;
            for (int i = 0; inOrder && i < count; ++i) inOrder = order[size_t(i)] == char(i);
            if (!inOrder) break;
            closest = spacing;
        }
    }
    reportFigure(state, closest, 16.0, 1.0, Better::Lower,
                 "ms between bytes on the two wires still recorded in order, against the 16 ms "
                 "latency timer of an FTDI adapter");
}
BENCHMARK(TapOrderSpacing)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both wires at 115200 baud's rate (paced by their senders), tapped for five
// seconds, against the same pairs with the tap idle (nothing on the wires):
// the CPU the traffic adds to the tap's process, against one core.
void TapCpuAt115200(benchmark::State& state) {
    double busy = 0, idle = 0;
    for (auto _ : state) {
        TapRun quiet, busyRun;
        quiet.run("115200,N,8,1", 1'750'000,
                  [](const std::string&, const std::string&) { sleep(5); });
        busyRun.run("115200,N,8,1", 1'750'000, [](const std::string& a, const std::string& b) {
            ChildProcess senderA(
                {"/usr/bin/python3", PACED_SENDER, a, "11520", "5", "none", "/dev/null"});
            ChildProcess senderB(
                {"/usr/bin/python3", PACED_SENDER, b, "11520", "5", "none", "/dev/null"});
            senderA.wait(60000);
            senderB.wait(60000);
        });
        idle = quiet.cpuMsPerS;
        busy = busyRun.cpuMsPerS;
    }
    state.counters["idle_ms_per_s"] = idle;
    state.counters["busy_ms_per_s"] = busy;
    reportFigure(state, std::max(busy - idle, 0.0), 1000.0, 0.01, Better::Lower,
                 "ms of CPU per s a tap of two busy 115200-baud wires adds, against one core");
}
BENCHMARK(TapCpuAt115200)->Iterations(1)->Unit(benchmark::kMillisecond);

// A byte put on a wire, to tshark printing it: the port's reader, the frame
// gap (1.75 ms at 115200 baud), the record's live output into the FIFO, and
// tshark reading it as Wireshark's capture does. 200 bytes 20 ms apart; the
// percentile state.range(0) of their times, in ms, against its goal.
void LiveLatencyThroughExtcap(benchmark::State& state) {
    const int percentile = int(state.range(0));
    const double goalMs = percentile == 50 ? 10 : 50;
    std::vector<double> lateMs;
    for (auto _ : state) {
        PtyPair wire;
        const PortMapping com7{7, wire.near()};
        const std::string folder = temporaryFolder();
        const std::string fifo = folder + "/wireshark_extcap";
        mkfifo(fifo.c_str(), 0600);
        ChildProcess extcap({"/bin/sh", "-c",
                             std::string("exec ") + EXTCAP_PROGRAM +
                                 " --capture --extcap-interface quorlin-COM7 --fifo " + fifo +
                                 " --settings 115200,N,8,1 2>/dev/null"});
        ChildProcess tshark(
            {"/bin/sh", "-c", "exec tshark -l -r " + fifo + " -T fields -e data.data 2>/dev/null"});
        // The opening note: the capture has begun.
        tshark.nextLine(20000);
        const int far = open(wire.far().c_str(), O_WRONLY | O_NOCTTY);
        for (int i = 0; i < 200; ++i) {
            const char byte = char('a' + i % 26);
            const int64_t sentNs = nowNs();
            if (write(far, &byte, 1) != 1) break;
            // Packets without bytes (notes, line changes) show as empty lines.
            std::string line;
            do line = tshark.nextLine(1000);
            while (line.empty() && nowNs() - sentNs < 1'000'000'000);
            if (line.empty()) break;
            lateMs.push_back(double(nowNs() - sentNs) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(far);
        extcap.signal(SIGTERM);
        extcap.wait(5000);
        tshark.wait(5000);
        unlink(fifo.c_str());
        rmdir(folder.c_str());
    }
    std::sort(lateMs.begin(), lateMs.end());
    const double figure =
        lateMs.empty()
            ? 1000
            : lateMs[std::min(lateMs.size() - 1, lateMs.size() * size_t(percentile) / 100)];
    state.counters["bytes"] = double(lateMs.size());
    reportFigure(state, figure, goalMs, 1.0, Better::Lower,
                 "ms from a byte on the wire to tshark showing it through the extcap, " +
                     std::to_string(percentile) + "th percentile, against its goal");
}
BENCHMARK(LiveLatencyThroughExtcap)->Arg(50)->Arg(99)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
