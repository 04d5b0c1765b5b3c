// The window as the program builds it, on the real libraries with the tick
// calls counted, COM2 mapped to a given device; messages only recorded.
#pragma once

#include "counting_line_io.h"
#include "library_line_io.h"
#include "test_com.h"

#include <QMetaMethod>
#include <QStringList>
#include <memory>
#include <string>

struct BenchPanel {
    explicit BenchPanel(const std::string& device);
    ~BenchPanel();
    // A handler of the window, looked up once.
    QMetaMethod handler(const char* name) const;

    LibraryLineIO libraries{[](const QString&) {}};
    CountingLineIO line{libraries};
    std::unique_ptr<TestCom> window;
    QStringList messages;
};

// Runs the event loop as the program does; QTest::qWait would sleep 10 ms
// between its rounds and hold the timers back.
void runEventLoop(int milliseconds);
// CPU time of this process, user and system, in seconds.
double cpuSeconds();
// Runs the benchmarks given on the command line in an application on the
// platform the environment names, with the program's timer slack.
int runPanelBenchmarks(int argc, char** argv);
