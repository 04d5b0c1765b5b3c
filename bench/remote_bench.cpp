// Remote ports: a megabyte through ser2net's RFC 2217 accepter, our client
// against python3-serial's on the same server in the same run; how soon DTR
// comes back as DSR through the server's notifications; and how long a call
// that never waits can be held by a server flooding Telnet commands.
#include "bench_report.h"
#include "quorlin_calls.h"
#include "receiving_calls.h"
#include "remote_servers.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// The monotonic clock a peer printed after `prefix`, in nanoseconds.
int64_t peerClockNs(ChildProcess& peer, const std::string& prefix) {
    for (std::string line = peer.nextLine(30000); !line.empty(); line = peer.nextLine(30000))
        if (line.rfind(prefix, 0) == 0) return int64_t(std::stod(line.substr(prefix.size())) * 1e9);
    return 0;
}

// Bytes per second from the first byte handed over to the last one read at
// the far end.
double ourRate(const Ser2net& server, const PtyPair& pair, const std::string& data,
               const std::string& got) {
    PortMapping mapping(2, server.rfc2217());
    openCom("COM2,115200,N,8,1");
    PeerProcess receiver({"receive", pair.far(), std::to_string(data.size()), got});
    receiver.waitForLine("ready", 10000);
    const int64_t start = nowNs();
    sendString(data);
    const int64_t last = peerClockNs(receiver, "last ");
    receiver.wait(30000);
    return double(data.size()) / (double(last - start) / 1e9);
}

double pythonRate(const Ser2net& server, const PtyPair& pair, const std::string& data,
                  const std::string& file, const std::string& got) {
    PeerProcess receiver({"receive", pair.far(), std::to_string(data.size()), got});
    receiver.waitForLine("ready", 10000);
    // ser2net in front of a pseudo-terminal acknowledges no SET-CONTROL; and
    // python3-serial's client gives up when the answers to its settings take
    // over 3 s, as they can right after another client left: it tries again.
    int64_t start = 0;
    for (int attempt = 0; attempt < 3 && start == 0; ++attempt) {
        PeerProcess sender({"send", server.rfc2217() + "?ign_set_control", file});
        start = peerClockNs(sender, "started ");
        sender.wait(30000);
    }
    const int64_t last = peerClockNs(receiver, "last ");
    receiver.wait(30000);
    return double(data.size()) / (double(last - start) / 1e9);
}

// The best of five rounds each, taken in turn: the machine is shared and
// one round says more about its other users than about either client.
void RemoteMegabyte(benchmark::State& state) {
    const std::string folder = temporaryFolder();
    const std::string file = folder + "/megabyte", got = folder + "/got";
    const std::string data = everyByte(1 << 20);
    writeWholeFile(file, data);
    double ours = 0, python = 0;
    for (auto _ : state) {
        PtyPair pair;
        Ser2net server(pair.near());
        for (int round = 0; round < 5; ++round) {
            ours = std::max(ours, ourRate(server, pair, data, got));
            python = std::max(python, pythonRate(server, pair, data, file, got));
        }
    }
    unlink(file.c_str());
    unlink(got.c_str());
    rmdir(folder.c_str());
    reportFigure(state, ours, python, 1.0, Better::Higher,
                 "bytes/s, python3-serial's client as reference");
}
BENCHMARK(RemoteMegabyte)->Iterations(1)->Unit(benchmark::kMillisecond);

// DTR switched, then DSR read until it follows: the server polls its lines
// every millisecond and notifies a change.
void RemoteDtrToDsr(benchmark::State& state) {
    LoopRfc2217Server server;
    PortMapping mapping(2, server.url());
    openCom("COM2,9600,N,8,1");
    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const int16_t on = int16_t(i % 2 == 0);
            const int64_t start = nowNs();
            DTR(on);
            while (DSR() != on && nowNs() - start < 5'000'000'000) {
            }
            us.push_back(double(nowNs() - start) / 1e3);
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["max_us"] = us.back();
}
BENCHMARK(RemoteDtrToDsr)->Iterations(1)->Unit(benchmark::kMillisecond);

// A server that takes the port and then sends NOPs as fast as it can, while
// the calls of a receiving window run for 3 s: the 99.9th percentile of their
// CPU time (wall time here is mostly the scheduler's, with the server on the
// same two cores), against the millisecond of the window's fastest timer.
void RemoteNopFloodCall(benchmark::State& state) {
    ScriptedServer server([](int fd) {
        agreeToOpen(fd);
        flood(fd, telnetNops(8192));
    });
    PortMapping mapping(2, server.url());
    openCom("COM2,9600,N,8,1");
    std::vector<double> us;
    for (auto _ : state) {
        const int64_t endNs = nowNs() + 3'000'000'000;
        for (int i = 0; nowNs() < endNs; ++i) {
            const int64_t start = threadCpuNs();
            receivingCall(i);
            us.push_back(double(threadCpuNs() - start) / 1e3);
        }
    }
    CLOSECOM();
    std::sort(us.begin(), us.end());
    state.counters["calls"] = double(us.size());
    reportFigure(state, us[us.size() * 999 / 1000], 1000.0, 1, Better::Lower,
                 "us of CPU, 99.9th percentile, against 1 ms");
}
BENCHMARK(RemoteNopFloodCall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
