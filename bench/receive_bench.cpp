// The byte receiver in the real window, fed by a peer pacing a serial line's
// rate on a pseudo-terminal: bytes shown against bytes sent, the backlog
// when the sender stops, CPU, ticks; then "Recevoir une chaine" on the
// backlog a 115200-baud line leaves.
#include "bench_durations.h"
#include "bench_panel.h"
#include "eight_bit_text.h"
#include "scratch_file.h"
#include "serial_peer.h"

#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <optional>
#include <unistd.h>

namespace {

// CPU is taken in windows of this length; see CpuWindows.
constexpr int cpuWindowMs = 5000;

const char* const streamKinds[] = {"lf", "cr", "none"};
const char* const streamLabels[] = {"lines of 64 ending in LF", "lines of 64 ending in CR",
                                    "no line ends"};

struct ReceiveRun {
    double sent = 0, shownAtStop = 0, seconds = 0;
    double cpuShare = 0, wholeCpuShare = 0; // median of the windows, and the whole run's
    double bareTicksPerSecond = 0;          // a bare 1 ms kernel timer in another process meanwhile
    CountingLineIO::Ticks ticks;
    bool ended = false;
};

// With the receiver on, the peer sends `rate` bytes a second for `seconds`
// (a copy of them to `copy`); the figures are taken the moment it stops,
// the only time the received text is read during the run.
ReceiveRun receiveFromPeer(BenchPanel& panel, const PtyPair& pair, double rate, double seconds,
                           const char* kind, const std::string& copy) {
    ReceiveRun run;
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    std::optional<CpuWindows> cpu;
    int64_t start = 0;
    CountingLineIO::Ticks ticksStart;
    QObject::connect(&sender, &QProcess::readyReadStandardOutput, [&] {
        while (sender.canReadLine()) {
            const QByteArray line = sender.readLine().trimmed();
            if (line == "start") {
                cpu.emplace(cpuWindowMs);
                start = nowNs();
                ticksStart = panel.line.ticks();
            } else if (line.startsWith("done ")) {
                run.seconds = double(nowNs() - start) / 1e9;
                run.cpuShare = cpu->medianShare();
                run.wholeCpuShare = cpu->wholeShare();
                run.ticks = panel.line.ticks();
                run.ticks.modemLines -= ticksStart.modemLines;
                run.ticks.receiver -= ticksStart.receiver;
                run.shownAtStop = double(panel.window->TxtRecu->toPlainText().size());
                run.sent = line.split(' ')[1].toDouble();
                run.ended = true;
                loop.quit();
            }
        }
    });
    QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
    QProcess bareTick;
    bareTick.start(QStringLiteral(BARE_TICK), {QString::number(seconds)});
    sender.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SENDER_SCRIPT), QString::fromStdString(pair.far()),
                  QString::number(rate), QString::number(seconds), QString::fromLatin1(kind),
                  QString::fromStdString(copy)});
    loop.exec();
    sender.waitForFinished(5000);
    bareTick.waitForFinished(5000);
    run.bareTicksPerSecond = bareTick.readAllStandardOutput().trimmed().toDouble();
    return run;
}

// The window on a pty with its receiver on, and a peer sending at the far end.
// Given idle seconds, the same window's CPU is first taken that long with
// the port open and nothing arriving, the receiver still off: what the
// receiving costs is against the window's own idle just before, which the
// machine's load shifts less than it shifts a run made minutes apart.
struct ReceiverOn {
    explicit ReceiverOn(double idleSeconds = 0) {
        if (idleSeconds > 0) {
            runEventLoop(500);
            const CpuWindows cpu(int(idleSeconds * 1000 / 5));
            runEventLoop(int(idleSeconds * 1000) + 50);
            idleShare = cpu.medianShare();
        }
        panel.window->Command2->click();
        runEventLoop(300);
    }
    ReceiveRun receive(double rate, double seconds, const char* kind) {
        return receiveFromPeer(panel, pair, rate, seconds, kind, copy.path);
    }
    PtyPair pair;
    BenchPanel panel{pair.near()};
    const ScratchFile copy{"sent"}; // where the peer leaves a copy of what it sent
    double idleShare = 0;           // the median of fifths of the idle time
};

// The box holds what was sent, one character per byte, in order. The
// document gives a no-break space (byte A0) back as a plain space.
bool isReceivedText(const QString& text, const std::string& copy) {
    QString sent = shownText(QByteArray::fromStdString(readWholeFile(copy)));
    return sent.replace(QChar(0xa0), QChar(u' ')).startsWith(text);
}

void reportReceiving(benchmark::State& state, const ReceiveRun& run) {
    state.counters["sent"] = run.sent;
    state.counters["shown_at_stop"] = run.shownAtStop;
    state.counters["backlog"] = run.sent - run.shownAtStop;
    state.counters["seconds"] = run.seconds;
    state.counters["cpu_percent"] = 100 * run.cpuShare;
    state.counters["whole_cpu_percent"] = 100 * run.wholeCpuShare;
    state.counters["timer1_per_s"] = double(run.ticks.modemLines) / run.seconds;
    state.counters["timer2_per_s"] = double(run.ticks.receiver) / run.seconds;
    state.counters["bare_ticks_per_s"] = run.bareTicksPerSecond;
    if (!run.ended) state.SkipWithError("the sender did not finish");
}

// 960 bytes a second, as a 9600-baud 8N1 line carries, of each kind.
void Receiving(benchmark::State& state) {
    const char* kind = streamKinds[state.range(0)];
    const double seconds = benchSeconds("RECEIVE", 60, 10);
    for (auto _ : state) {
        ReceiverOn receiver(benchSeconds("IDLE", 10, 3));
        const ReceiveRun run = receiver.receive(960, seconds, kind);
        state.counters["idle_cpu_percent"] = 100 * receiver.idleShare;
        // What is left comes in at the receiver's pace; the text is read once more.
        runEventLoop(int(std::min(10000.0, (run.sent - run.shownAtStop) + 1000)));
        state.counters["text_is_received"] =
            isReceivedText(receiver.panel.window->TxtRecu->toPlainText(), receiver.copy.path) ? 1
                                                                                              : 0;
        reportReceiving(state, run);
    }
    state.SetLabel(streamLabels[state.range(0)]);
}
BENCHMARK(Receiving)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// The window with the pty open and nothing arriving.
void Idle(benchmark::State& state) {
    const double seconds = benchSeconds("IDLE", 10, 3);
    for (auto _ : state) {
        PtyPair pair;
        BenchPanel panel(pair.near());
        runEventLoop(500);
        const CpuWindows cpu(int(seconds * 1000 / 5));
        runEventLoop(int(seconds * 1000) + 50);
        state.counters["cpu_percent"] = 100 * cpu.medianShare();
        state.counters["whole_cpu_percent"] = 100 * cpu.wholeShare();
    }
}
BENCHMARK(Idle)->Iterations(1)->Unit(benchmark::kSecond);

// 11520 bytes a second (115200 baud): the receiver takes one byte a tick and
// the rest waits; then, with the receiver off, one "Recevoir une chaine".
void FastLine(benchmark::State& state) {
    const double seconds = benchSeconds("FAST", 10, 3);
    for (auto _ : state) {
        ReceiverOn receiver;
        const ReceiveRun run = receiver.receive(11520, seconds, "lf");
        BenchPanel& panel = receiver.panel;
        const double shown = double(panel.window->TxtRecu->toPlainText().size());
        panel.window->Command2->click(); // receiver off
        runEventLoop(300);               // the last bytes through socat
        // The library's queue, at most its bound; more may wait in the kernel,
        // and the rest of the backlog in the pty pair and socat.
        state.counters["inbuffer_before_fetch"] = panel.line.INBUFFER();
        panel.window->Command7->click();
        state.counters["backlog_at_fetch"] = run.sent - shown;
        state.counters["fetched"] = double(panel.window->TxtRecu->toPlainText().size());
        const QString left = panel.messages.isEmpty() ? QString() : panel.messages.last();
        state.counters["left_after_fetch"] =
            left.startsWith(QStringLiteral("Buffer=")) ? left.mid(7).toDouble() : -1;
        reportReceiving(state, run);
    }
}
BENCHMARK(FastLine)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
