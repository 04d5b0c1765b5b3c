// The panel's own costs where painting plays no part: one tick of Timer1,
// and file sendings.
#include "bench_panel.h"
#include "bench_report.h"
#include "resident_memory.h"
#include "serial_peer.h"

#include <QTest>

#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace {

// One tick of Timer1 alone: 7 library calls and 14 control updates.
void Timer1Tick(benchmark::State& state) {
    std::unique_ptr<PtyPair> pair;
    if (state.range(0)) pair = std::make_unique<PtyPair>();
    BenchPanel panel(pair ? pair->near() : "loopback");
    panel.window->Timer1->stop();
    const QMetaMethod tick = panel.handler("Timer1_Timer()");
    for (auto _ : state) tick.invoke(panel.window.get(), Qt::DirectConnection);
    state.SetLabel(pair ? "pty" : "loopback");
}
BENCHMARK(Timer1Tick)->Arg(0)->Arg(1);

// A 10,000-line file through traitement_fichier to a python3-serial peer.
void FileSending(benchmark::State& state) {
    PtyPair pair;
    BenchPanel panel(pair.near());
    const std::string folder = temporaryFolder();
    std::string content;
    size_t bytes = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the file being sent";
        content += line + "\r\n";
        bytes += line.size();
    }
    writeWholeFile(folder + "/file.txt", content);
    double linesPerSecond = 0;
    for (auto _ : state) {
        PeerProcess peer({"receive", pair.far(), std::to_string(bytes), folder + "/got"});
        peer.waitForLine("ready", 10000);
        const int64_t start = nowNs();
        panel.window->traitement_fichier(QString::fromStdString(folder + "/file.txt"));
        peer.wait(60000);
        linesPerSecond = 10000 / (double(nowNs() - start) / 1e9);
    }
    unlink((folder + "/file.txt").c_str());
    unlink((folder + "/got").c_str());
    rmdir(folder.c_str());
    state.counters["lines_per_s"] = linesPerSecond;
}
BENCHMARK(FileSending)->Iterations(1)->Unit(benchmark::kMillisecond);

// A file of one long line through traitement_fichier in the shown window,
// with no port open so that only reading and showing it count.
void LongLineSending(benchmark::State& state) {
    qputenv("QUORLIN_COM1", "/nonexistent/tty");
    BenchPanel panel("/nonexistent/tty");
    const std::string folder = temporaryFolder();
    const std::string path = folder + "/line.txt";
    writeWholeFile(path, std::string(size_t(state.range(0)), 'x') + "\n");
    for (auto _ : state) panel.window->traitement_fichier(QString::fromStdString(path));
    qunsetenv("QUORLIN_COM1");
    unlink(path.c_str());
    rmdir(folder.c_str());
}
BENCHMARK(LongLineSending)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

// The reception's views a row of memory figures stands for.
ReceptionModes viewsOf(int64_t views) {
    return {views == 2, views >= 1, views == 2};
}
const char* const viewLabels[] = {"", ", with stamps",
                                  ", in hexadecimal with stamps and sent bytes"};

// TxtRecu's resident memory per byte it holds, against the floor of one byte
// per byte: 64 MB received, in lines of 80 or as one line, and shown; with
// every view off, with stamps, and with all three views on.
void ReceivedTextMemory(benchmark::State& state) {
    const bool lines = state.range(0) != 0;
    BenchPanel panel("loopback");
    ReceptionArea* area = panel.window->TxtRecu;
    const qint64 held = 64 << 20;
    double perByte = 0;
    for (auto _ : state) {
        area->setPlainText(QString());
        area->setModes(viewsOf(state.range(1)));
        const long before = residentKb();
        for (qint64 i = 0; i < held; ++i)
            area->appendByte(lines && i % 80 == 79 ? '\n' : char('a' + i % 26));
        QTest::qWait(200); // shown
        perByte = double(residentKb() - before) * 1024 / double(held);
    }
    reportFigure(state, perByte, 1.0, 2.0, Better::Lower,
                 std::string("bytes resident per byte held in TxtRecu, 64 MB ") +
                     (lines ? "in lines of 80" : "in one line") + viewLabels[state.range(1)]);
}
BENCHMARK(ReceivedTextMemory)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// With 64 MB held in lines of 80, the longest of the switches from the text
// to each view, between the views, and back, each with the repaint it
// brings: the window answers no sooner.
void ViewSwitch(benchmark::State& state) {
    BenchPanel panel("loopback");
    ReceptionArea* area = panel.window->TxtRecu;
    area->resize(700, 100);
    area->show();
    area->setPlainText(QString());
    for (qint64 i = 0; i < (64 << 20); ++i)
        area->appendByte(i % 80 == 79 ? '\n' : char('a' + i % 26));
    QTest::qWait(200);
    double longestMs = 0;
    for (auto _ : state) {
        for (const int64_t views : {1, 2, 0, 2, 0}) {
            const int64_t start = nowNs();
            area->setModes(viewsOf(views));
            (views ? static_cast<QWidget*>(area->view()) : area)->repaint();
            longestMs = std::max(longestMs, double(nowNs() - start) / 1e6);
        }
    }
    reportFigure(state, longestMs, 100.0, 1.0, Better::Lower,
                 "ms for the longest switch of TxtRecu's view, 64 MB held in lines of 80");
}
BENCHMARK(ViewSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runPanelBenchmarks(argc, argv);
}
