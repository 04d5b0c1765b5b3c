// The longest time the event loop went without running a 1 ms probe timer
// (a precise QTimer), and the main thread's CPU in that time: on the shared
// machine a gap can be time the scheduler gave to others. A window
// manager's ping, or any other event, waits at most that long.
#pragma once

#include "bench_panel.h"

#include <QTimer>

class LoopGapProbe {
  public:
    LoopGapProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const int64_t now = nowNs();
            const double cpu = threadCpuSeconds();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestCpu_ = cpu - lastCpu_;
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        timer_.start(1);
    }
    struct Gap {
        double ms, cpuMs;
    };
    // The longest gap since the last call.
    Gap take() {
        const Gap gap{double(longest_) / 1e6, longestCpu_ * 1e3};
        longest_ = 0;
        last_ = nowNs();
        lastCpu_ = threadCpuSeconds();
        return gap;
    }

  private:
    QTimer timer_;
    int64_t last_ = nowNs();
    double lastCpu_ = threadCpuSeconds();
    int64_t longest_ = 0;
    double longestCpu_ = 0;
};
