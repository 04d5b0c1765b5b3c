// What one received byte costs the window, paint included: the receiver
// appending a byte every tick on the running event loop, with 1 KB or 1 MB
// already in TxtRecu, in lines of 80 or as one single line. The CPU of the
// same time with the receiver on and nothing arriving is taken off.
#include "bench_durations.h"
#include "bench_panel.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <vector>

namespace {

// Characters `from` to `to` of a stream with a line feed every 80, or none.
QByteArray receivedBytes(int64_t from, int64_t to, bool lineFeeds) {
    QByteArray bytes;
    for (int64_t i = from; i < to; ++i)
        bytes += (lineFeeds && i % 80 == 79) ? '\n' : char('a' + i % 26);
    return bytes;
}

// CPU seconds and appended characters over `seconds` of the event loop.
struct Span {
    double cpu = 0;
    double appended = 0;
};

Span runFor(BenchPanel& panel, double seconds) {
    const qsizetype before = panel.window->TxtRecu->toPlainText().size();
    const double cpuStart = cpuSeconds();
    runEventLoop(int(seconds * 1000));
    return {cpuSeconds() - cpuStart, double(panel.window->TxtRecu->toPlainText().size() - before)};
}

// Pairs of windows of the same length: one with the receiver on and nothing
// arriving, one with bytes waiting for most of its ticks. A pair's cost is
// the difference over the bytes appended; the figure is the median pair's,
// so a window from which the shared machine took time counts once.
constexpr int pairs = 7;

void ReceiverAppend(benchmark::State& state) {
    const int64_t already = state.range(0);
    const bool lineFeeds = state.range(1) != 0;
    const double seconds = benchSeconds("APPEND", 1, 0.3);
    std::vector<double> usPerByte;
    double appended = 0;
    for (auto _ : state) {
        BenchPanel panel("loopback");
        // Faster than the receiver: the bytes wait for their ticks.
        panel.window->Vitesse->setEditText(QStringLiteral("115200"));
        panel.window->Command16->click();
        panel.window->Command2->click();
        // As "Recevoir une chaine" fills it, and scrolled to the end as a
        // user watching the bytes come in has it.
        panel.window->TxtRecu->setPlainText(
            QString::fromLatin1(receivedBytes(0, already, lineFeeds)));
        runEventLoop(300);
        for (QScrollBar* bar : {panel.window->TxtRecu->verticalScrollBar(),
                                panel.window->TxtRecu->horizontalScrollBar()})
            bar->setValue(bar->maximum());
        // Fewer bytes than the window has ticks, so the next idle window is idle.
        const int count = int(seconds * 900);
        int64_t sent = already;
        for (int pair = 0; pair < pairs; ++pair) {
            const Span idle = runFor(panel, seconds);
            panel.line.SENDSTRING(receivedBytes(sent, sent + count, lineFeeds));
            sent += count;
            const Span busy = runFor(panel, seconds);
            if (busy.appended > 0) usPerByte.push_back((busy.cpu - idle.cpu) / busy.appended * 1e6);
            appended += busy.appended;
        }
    }
    state.counters["appended"] = appended;
    state.counters["us_per_byte"] = usPerByte.empty() ? 0 : median(usPerByte);
    state.SetLabel(std::string(already > 100000 ? "1 MB" : "1 KB") +
                   (lineFeeds ? ", LF every 80" : ", one line"));
}
BENCHMARK(ReceiverAppend)
    ->ArgsProduct({{1 << 10, 1 << 20}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
