// The panel against its limits: Timer1 in the running window, one tick, the
// byte receiver, a file sending, and start-up.
#include "bench_report.h"
#include "library_line_io.h"
#include "serial_peer.h"
#include "test_com.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs the event loop as the program does; QTest::qWait would sleep 10 ms
// between its rounds and hold the timers back.
void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The window as the program builds it, on the real libraries, with COM2
// mapped to `device`; messages only counted.
struct Panel {
    explicit Panel(const std::string& device) {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(device));
        window = std::make_unique<TestCom>(
            PanelServices{line, [this](const QString&) { ++messages; },
                          [] { QCoreApplication::processEvents(); }, [] { return QString(); }});
        window->startUp();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
    }
    ~Panel() { window->close(); }
    // A handler of the window, looked up once.
    QMetaMethod handler(const char* name) const {
        const QMetaObject* meta = window->metaObject();
        return meta->method(meta->indexOfMethod(name));
    }
    LibraryLineIO line{[](const QString&) {}};
    std::unique_ptr<TestCom> window;
    int messages = 0;
};

// Timer1 in the running window: ticks a second over 5 s, and CPU per tick.
void Timer1Rate(benchmark::State& state) {
    Panel panel("loopback");
    long ticks = 0;
    QObject::connect(panel.window->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    double rate = 0, cpuPerTickUs = 0;
    for (auto _ : state) {
        runEventLoop(200);
        ticks = 0;
        const double cpuStart = cpuSeconds();
        const int64_t start = nowNs();
        runEventLoop(5000);
        const double seconds = double(nowNs() - start) / 1e9;
        rate = double(ticks) / seconds;
        cpuPerTickUs = (cpuSeconds() - cpuStart) / double(ticks) * 1e6;
    }
    state.counters["cpu_us_per_tick"] = cpuPerTickUs;
    reportFigure(state, rate, 1000, 0.95, Better::Higher, "ticks/s");
}
BENCHMARK(Timer1Rate)->Iterations(1)->Unit(benchmark::kMillisecond);

// One tick of Timer1 alone: 7 library calls and 14 control updates.
void Timer1Tick(benchmark::State& state) {
    std::unique_ptr<PtyPair> pair;
    if (state.range(0)) pair = std::make_unique<PtyPair>();
    Panel panel(pair ? pair->near() : "loopback");
    panel.window->Timer1->stop();
    const QMetaMethod tick = panel.handler("Timer1_Timer()");
    for (auto _ : state) tick.invoke(panel.window.get(), Qt::DirectConnection);
    state.SetLabel(pair ? "pty" : "loopback");
}
BENCHMARK(Timer1Tick)->Arg(0)->Arg(1);

// Received text of `size` characters, in lines of 64.
QString receivedText(int64_t size) {
    QString text;
    for (int64_t i = 0; i < size; ++i)
        text += (i % 64 == 63) ? QChar(u'\n') : QChar(char16_t(u'a' + i % 26));
    return text;
}

// The byte receiver with `range(0)` bytes already in TxtRecu: one appended
// byte per tick, READBYTE answering at once.
void ReceiverAppend(benchmark::State& state) {
    Panel panel("loopback");
    panel.window->Timer1->stop();
    panel.window->TxtRecu->setPlainText(receivedText(state.range(0)));
    // At 921600 baud a byte is back from the plug in 11 us.
    panel.window->Vitesse->setEditText(QStringLiteral("921600"));
    panel.window->Command16->click();
    panel.line.TXD(0); // Timer1 is held: release the break the connection set
    const QMetaMethod tick = panel.handler("Timer2_Timer()");
    for (auto _ : state) {
        state.PauseTiming();
        panel.line.SENDBYTE(65);
        while (panel.line.INBUFFER() == 0) {
        }
        state.ResumeTiming();
        tick.invoke(panel.window.get(), Qt::DirectConnection);
    }
    state.SetLabel(state.range(0) > 100000 ? "1 MB in the box" : "1 KB in the box");
}
BENCHMARK(ReceiverAppend)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// What each byte would cost if the whole text were read and written back.
void ReceiverRewrite(benchmark::State& state) {
    Panel panel("loopback");
    panel.window->Timer1->stop();
    QPlainTextEdit* box = panel.window->TxtRecu;
    box->setPlainText(receivedText(state.range(0)));
    for (auto _ : state) {
        box->setPlainText(box->toPlainText() + QChar('A'));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ReceiverRewrite)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// A 10,000-line file through traitement_fichier to a python3-serial peer.
void FileSending(benchmark::State& state) {
    PtyPair pair;
    Panel panel(pair.near());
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

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, size_t(std::max<ssize_t>(n, 0)));
}

// The program's start-up in a fresh process: from its start to the window
// first shown, and resident memory after 10 s idle.
void StartUp(benchmark::State& state) {
    double shownMs = 0, residentMb = 0;
    for (auto _ : state) {
        const int64_t start = nowNs();
        ChildProcess probe({selfPath(), "--startup-probe"});
        probe.nextLine(20000);
        shownMs = double(nowNs() - start) / 1e6;
        const std::string residentKb = probe.nextLine(20000);
        residentMb = residentKb.empty() ? 0 : std::stod(residentKb) / 1024;
        probe.wait(5000);
    }
    state.counters["shown_ms"] = shownMs;
    state.counters["resident_mb"] = residentMb;
}
BENCHMARK(StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// The probe: the program's own start-up, then 10 s idle, then VmRSS in kB.
int startupProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    Panel panel("loopback");
    std::printf("shown\n");
    std::fflush(stdout);
    runEventLoop(10000);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) std::printf("%ld\n", std::stol(line.substr(6)));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == "--startup-probe") return startupProbe(argc, argv);
    QApplication app(argc, argv);
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
