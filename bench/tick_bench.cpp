// Make-up ticks: a long call holds the event loop; in the millisecond after
// it ends, a timer that makes up the ticks it missed delivers them in a
// burst, one that does not delivers at most one or two.
#include "bench_panel.h"
#include "serial_peer.h"

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int longCallMs = 50;

int ticksInMillisecondAfter(const std::vector<int64_t>& times, int64_t endNs) {
    return int(std::count_if(times.begin(), times.end(),
                             [endNs](int64_t t) { return t >= endNs && t < endNs + 1'000'000; }));
}

void TickBurst(benchmark::State& state) {
    int timer1 = 0, timer2 = 0;
    for (auto _ : state) {
        PtyPair pair;
        BenchPanel panel(pair.near());
        panel.window->Command2->click();
        runEventLoop(300);
        std::vector<int64_t> ends;
        panel.line.recordTimes(true);
        for (int i = 0; i < 5; ++i) {
            QTimer::singleShot(0, [&ends] {
                const int64_t until = nowNs() + int64_t(longCallMs) * 1'000'000;
                while (nowNs() < until) {
                }
                ends.push_back(nowNs());
            });
            runEventLoop(200);
        }
        panel.line.recordTimes(false);
        for (int64_t end : ends) {
            timer1 = std::max(timer1, ticksInMillisecondAfter(panel.line.modemLineTimes, end));
            timer2 = std::max(timer2, ticksInMillisecondAfter(panel.line.receiverTimes, end));
        }
    }
    state.counters["timer1_burst"] = timer1;
    state.counters["timer2_burst"] = timer2;
    state.counters["missed"] = longCallMs;
}
BENCHMARK(TickBurst)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
