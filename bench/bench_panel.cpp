#include "bench_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

BenchPanel::BenchPanel(const std::string& device) {
    qputenv("QUORLIN_COM2", QByteArray::fromStdString(device));
    window = std::make_unique<TestCom>(
        PanelServices{line, [this](const QString& text) { messages << text; },
                      [] { QCoreApplication::processEvents(); }, [] { return QString(); }});
    window->startUp();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
}

BenchPanel::~BenchPanel() {
    window->close();
}

QMetaMethod BenchPanel::handler(const char* name) const {
    const QMetaObject* meta = window->metaObject();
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

int runPanelBenchmarks(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program does.
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
