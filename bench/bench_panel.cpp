/*
 * Builds the benchmarked window and provides the timing helpers the benches share. BenchPanel maps
 * COM2 through the environment, builds a TestCom on the counting line and waits until it is on
 * screen. runEventLoop spins Qt's loop for a fixed time, and CpuWindows samples process CPU per
 * timer window. EventCpu installs the single global callback that TimedApplication calls after
 * timing each main-thread event, so events are timed only when the application is a
 * TimedApplication, as runPanelBenchmarks creates it.
 */
#include "bench_panel.h"

#include "common/process_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <time.h>
#include <utility>

// The device goes into the environment before the window is built and started, so it is already
// set when startUp runs.
BenchPanel::BenchPanel(const std::string& device) {
    qputenv("QUORLIN_COM2", QByteArray::fromStdString(device));
    window =
        std::make_unique<TestCom>(PanelServices{line,
                                                [this](const QString& text) { messages << text; },
                                                [] { QCoreApplication::processEvents(); },
                                                [] { return QString(); },
                                                {},
                                                {},
                                                {},
                                                waitForWindowEvents});
    window->startUp();
    window->show();
    // An unexposed window would not repaint, so a bench would measure no paint; the run stops
    // rather than report such figures.
    if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
}

BenchPanel::~BenchPanel() {
    window->close();
}

QMetaMethod BenchPanel::handler(const char* name) const {
    const QMetaObject* meta = window->metaObject();
    // indexOfMethod expects a normalized signature such as "name()"; an unknown one gives -1 and
    // so an invalid QMetaMethod.
    return meta->method(meta->indexOfMethod(name));
}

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

CpuWindows::CpuWindows(int windowMs)
    : startCpu_(cpuSeconds()), windowCpu_(startCpu_), startNs_(nowNs()), windowNs_(startNs_) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const double cpu = cpuSeconds();
        const int64_t now = nowNs();
        // CPU seconds over wall seconds of the window just ended: 20 ms of CPU in a 100 ms window
        // gives 0.2 of a core.
        shares_.push_back((cpu - windowCpu_) / (double(now - windowNs_) / 1e9));
        windowCpu_ = cpu;
        windowNs_ = now;
    });
    timer_.start(windowMs);
}

double median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Sorts its own copy: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and {5, 1, 3} gives 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double CpuWindows::medianShare() const {
    return shares_.empty() ? wholeShare() : median(shares_);
}

double CpuWindows::wholeShare() const {
    return (cpuSeconds() - startCpu_) / (double(nowNs() - startNs_) / 1e9);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

namespace {

EventCpu::Handled eventCpuHandled;

// The application, with the events it delivers timed while an EventCpu is there.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Qt delivers some events on its own threads (D-Bus); only the main
        // thread's are timed.
        if (QThread::currentThread() != thread() || !eventCpuHandled)
            return QApplication::notify(receiver, event);
        // Delivery may delete the receiver; the QPointer then turns null, and the callback is
        // given null.
        const QPointer<QObject> alive(receiver);
        const double start = threadCpuSeconds();
        const bool result = QApplication::notify(receiver, event);
        // Checked again because handling the event may have destroyed the EventCpu, which clears
        // the callback.
        if (eventCpuHandled) eventCpuHandled(alive.data(), event, threadCpuSeconds() - start);
        return result;
    }
};

} // namespace

EventCpu::EventCpu(Handled handled) {
    eventCpuHandled = std::move(handled);
}

EventCpu::~EventCpu() {
    eventCpuHandled = nullptr;
}

int runPanelBenchmarks(int argc, char** argv) {
    applyProcessSettings();
    // QApplication removes Qt's own options from argc and argv first, so benchmark::Initialize
    // sees only the rest.
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
