// The window as the program builds it, on the real libraries with the tick
// calls counted, COM2 mapped to a given device; messages only recorded.
#pragma once

#include "counting_line_io.h"
#include "library_line_io.h"
#include "window/test_com.h"

#include <QMetaMethod>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
// The middle value, or the mean of the two middle ones; NaN for none.
double median(std::vector<double> values);
// The process's CPU share in each window of `windowMs` while the event loop
// runs. On a shared machine a window from which time was taken counts once
// in the median, not across the whole run.
class CpuWindows {
  public:
    explicit CpuWindows(int windowMs);
    // The median share of the windows ended so far, and the whole time's.
    double medianShare() const;
    double wholeShare() const;

  private:
    QTimer timer_;
    std::vector<double> shares_;
    double startCpu_, windowCpu_;
    int64_t startNs_, windowNs_;
};
// CPU time of the calling thread, in seconds.
double threadCpuSeconds();
// While one exists, `handled` is called after each event the application
// delivers, with the main thread's CPU seconds spent on it, the events it
// nested included; the receiver is null if the event deleted it. One at a
// time.
class EventCpu {
  public:
    using Handled = std::function<void(QObject* receiver, QEvent* event, double seconds)>;
    explicit EventCpu(Handled handled);
    EventCpu(const EventCpu&) = delete;
    EventCpu& operator=(const EventCpu&) = delete;
    ~EventCpu();
};
// Runs the benchmarks given on the command line in an application on the
// platform the environment names, with the program's process settings.
int runPanelBenchmarks(int argc, char** argv);
