// The byte receiver in the real window, fed by a peer pacing a serial line's
// rate on a pseudo-terminal: bytes shown against bytes sent, the backlog
// when the sender stops, CPU, ticks; then "Recevoir une chaine" on the
// backlog a 115200-baud line leaves.
#include "bench_durations.h"
#include "bench_panel.h"
#include "common/periodic_tick.h"
#include "eight_bit_text.h"
#include "scratch_file.h"
#include "serial_peer.h"

#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// CPU is taken in windows of this length; see CpuWindows.
constexpr int cpuWindowMs = 5000;

const char* const streamKinds[] = {"lf", "cr", "none"};
const char* const streamLabels[] = {"lines of 64 ending in LF", "lines of 64 ending in CR",
                                    "no line ends"};

struct ReceiveRun {
    double sent = 0, shownAtStop = 0, seconds = 0;
    double cpuShare = 0, wholeCpuShare = 0; // median of the windows, and the whole run's (spells')
    double bareTicksPerSecond = 0;          // a bare 1 ms kernel timer in another process meanwhile
    CountingLineIO::Ticks ticks;
    bool ended = false;
    // In spells: each spell's CPU share, and each quiet's (one more quiet).
    std::vector<double> spells, quiets;
};

// A bare 1 ms kernel timer in another process for some seconds (bare_tick):
// the wake-ups it got a second and its CPU, the least a thousand wake-ups a
// second cost on the machine at that time.
class BareTick {
  public:
    explicit BareTick(double seconds) {
        process_.start(QStringLiteral(BARE_TICK), {QString::number(seconds)});
    }
    // Both once it has ended; NaN if it did not.
    double ticksPerSecond() { return figure(0); }
    double cpuPercent() { return figure(1); }

  private:
    double figure(int index) {
        if (figures_.isEmpty() &&
            (process_.state() == QProcess::NotRunning || process_.waitForFinished(5000)))
            figures_ = QString::fromLatin1(process_.readAllStandardOutput())
                           .split(u' ', Qt::SkipEmptyParts);
        return index < figures_.size() ? figures_[index].toDouble() : std::nan("");
    }
    QProcess process_;
    QStringList figures_;
};

// The process's CPU share from a start on.
struct CpuSince {
    double share() const { return (cpuSeconds() - cpu) / (double(nowNs() - ns) / 1e9); }
    double cpu = cpuSeconds();
    int64_t ns = nowNs();
};

// With the receiver on, the peer sends `rate` bytes a second for `seconds`
// (a copy of them to `copy`); the figures are taken the moment it stops,
// the only time the received text is read during the run.
//
// Given a spell, the sending comes in spells that long, each after a quiet
// as long in which the receiver is off (its tick stopped, the text kept),
// and a last quiet follows. A window's CPU when idle moves by half a percent
// of a core within a minute on this shared machine, so each spell is taken
// against the quiets beside it. Seconds and ticks are then the spells'.
ReceiveRun receiveFromPeer(BenchPanel& panel, const PtyPair& pair, double rate, double seconds,
                           const char* kind, const std::string& copy, double spell = 0) {
    ReceiveRun run;
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    std::optional<CpuWindows> cpu;
    std::optional<CpuSince> spellCpu, quietCpu;
    int64_t start = 0;
    CountingLineIO::Ticks ticksStart;
    PeriodicTick* receiver = panel.window->Timer2;
    const auto addTicks = [&] {
        const CountingLineIO::Ticks now = panel.line.ticks();
        run.ticks.modemLines += now.modemLines - ticksStart.modemLines;
        run.ticks.receiver += now.receiver - ticksStart.receiver;
    };
    // The last bytes of a spell are taken and shown before its quiet counts.
    QTimer quietStart;
    quietStart.setSingleShot(true);
    QObject::connect(&quietStart, &QTimer::timeout, [&] {
        receiver->stop();
        quietCpu.emplace();
    });
    const auto endQuiet = [&] {
        quietStart.stop();
        if (quietCpu) run.quiets.push_back(quietCpu->share());
        quietCpu.reset();
    };
    QObject::connect(&sender, &QProcess::readyReadStandardOutput, [&] {
        while (sender.canReadLine()) {
            const QByteArray line = sender.readLine().trimmed();
            if (line == "start") {
                if (spell <= 0) cpu.emplace(cpuWindowMs);
                start = nowNs();
                ticksStart = panel.line.ticks();
            } else if (line == "sending") {
                endQuiet();
                if (!receiver->isActive()) receiver->start();
                spellCpu.emplace();
                ticksStart = panel.line.ticks();
            } else if (line == "quiet") {
                if (spellCpu) {
                    run.spells.push_back(spellCpu->share());
                    run.seconds += double(nowNs() - spellCpu->ns) / 1e9;
                    spellCpu.reset();
                    addTicks();
                    run.shownAtStop = double(panel.window->TxtRecu->toPlainText().size());
                }
                quietStart.start(300);
            } else if (line.startsWith("done ")) {
                if (spell > 0) {
                    endQuiet();
                    if (!receiver->isActive()) receiver->start();
                    run.cpuShare = median(run.spells);
                    run.wholeCpuShare = std::accumulate(run.spells.begin(), run.spells.end(), 0.0) /
                                        double(std::max<size_t>(1, run.spells.size()));
                } else {
                    run.seconds = double(nowNs() - start) / 1e9;
                    run.cpuShare = cpu->medianShare();
                    run.wholeCpuShare = cpu->wholeShare();
                    addTicks();
                    run.shownAtStop = double(panel.window->TxtRecu->toPlainText().size());
                }
                run.sent = line.split(' ')[1].toDouble();
                run.ended = true;
                loop.quit();
            }
        }
    });
    QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
    BareTick bareTick(spell > 0 ? 2 * seconds + spell : seconds);
    QStringList arguments{QStringLiteral(SENDER_SCRIPT), QString::fromStdString(pair.far()),
                          QString::number(rate),         QString::number(seconds),
                          QString::fromLatin1(kind),     QString::fromStdString(copy)};
    if (spell > 0) arguments << QString::number(spell);
    sender.start(QStringLiteral("/usr/bin/python3"), arguments);
    loop.exec();
    sender.waitForFinished(5000);
    run.bareTicksPerSecond = bareTick.ticksPerSecond();
    return run;
}

// Each spell's CPU share over the quiets just before and after it (as a share
// of a core), the median of them.
double overQuiets(const ReceiveRun& run) {
    std::vector<double> over;
    for (size_t i = 0; i < run.spells.size() && i + 1 < run.quiets.size(); ++i)
        over.push_back(run.spells[i] - (run.quiets[i] + run.quiets[i + 1]) / 2);
    return median(over);
}

// The window on a pty with its receiver on, and a peer sending at the far end.
struct ReceiverOn {
    ReceiverOn() {
        panel.window->Command2->click();
        runEventLoop(300);
    }
    ReceiveRun receive(double rate, double seconds, const char* kind, double spell = 0) {
        return receiveFromPeer(panel, pair, rate, seconds, kind, copy.path, spell);
    }
    PtyPair pair;
    BenchPanel panel{pair.near()};
    const ScratchFile copy{"sent"}; // where the peer leaves a copy of what it sent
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

// 960 bytes a second, as a 9600-baud 8N1 line carries, of each kind, in
// spells of 5 s between quiets with the receiver off; then lines ended by LF
// with the three views of the received text on, at 960 bytes a second and
// at 40 (bytes 25 ms apart: a stamped row for every byte), and at 40 with
// the views off.
void Receiving(benchmark::State& state) {
    const char* kind = streamKinds[state.range(0)];
    const bool views = state.range(1) != 0;
    const double rate = double(state.range(2));
    const double seconds = benchSeconds("RECEIVE", 60, 10);
    for (auto _ : state) {
        ReceiverOn receiver;
        if (views) receiver.panel.window->TxtRecu->setModes({true, true, true});
        const ReceiveRun run = receiver.receive(rate, seconds, kind, 5);
        state.counters["idle_cpu_percent"] = 100 * median(run.quiets);
        state.counters["over_idle_cpu_percent"] = 100 * overQuiets(run);
        state.counters["spells"] = double(run.spells.size());
        // What is left comes in at the receiver's pace; the text is read once more.
        runEventLoop(int(std::min(10000.0, (run.sent - run.shownAtStop) + 1000)));
        state.counters["text_is_received"] =
            isReceivedText(receiver.panel.window->TxtRecu->toPlainText(), receiver.copy.path) ? 1
                                                                                              : 0;
        reportReceiving(state, run);
    }
    state.SetLabel(std::string(streamLabels[state.range(0)]) + ", " +
                   std::to_string(state.range(2)) + " B/s" +
                   (views ? ", hexadecimal, stamps and sent bytes shown" : ""));
}
BENCHMARK(Receiving)
    ->Args({0, 0, 960})
    ->Args({1, 0, 960})
    ->Args({2, 0, 960})
    ->Args({0, 1, 960})
    ->Args({0, 0, 40})
    ->Args({0, 1, 40})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The window with the pty open and nothing arriving, against a bare 1 ms
// kernel timer meanwhile: what a wake-up costs the machine changes with its
// load, by more than the window's own part of it.
void Idle(benchmark::State& state) {
    const double seconds = benchSeconds("IDLE", 10, 3);
    for (auto _ : state) {
        PtyPair pair;
        BenchPanel panel(pair.near());
        runEventLoop(500);
        BareTick bareTick(seconds);
        const CpuWindows cpu(int(seconds * 1000 / 5));
        runEventLoop(int(seconds * 1000) + 50);
        state.counters["whole_cpu_percent"] = 100 * cpu.wholeShare();
        state.counters["cpu_percent"] = 100 * cpu.medianShare();
        state.counters["bare_cpu_percent"] = bareTick.cpuPercent();
        state.counters["bare_ticks_per_s"] = bareTick.ticksPerSecond();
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
