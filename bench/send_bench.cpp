// How long a long "Envoyer une chaine" keeps the window from answering:
// 10 000 characters at 9600 baud on the loopback plug (about 10.4 s on the
// line), the receiver on. The figure is the worst gap of the loop's probe
// from the click until the box, against 50 ms.
#include "bench_panel.h"
#include "loop_gap_probe.h"

#include <QElapsedTimer>
#include <QPushButton>

namespace {

void LongSendUnanswered(benchmark::State& state) {
    constexpr int length = 10000;
    for (auto _ : state) {
        BenchPanel panel("loopback");
        TestCom& window = *panel.window;
        runEventLoop(100);
        window.Command2->click();
        QString text(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) text[i] = QChar(char16_t(u'a' + i % 26));
        window.TextEnvoi->setPlainText(text);
        runEventLoop(200);
        LoopGapProbe probe;
        QElapsedTimer clock;
        clock.start();
        window.Command6->click();
        while (panel.messages.isEmpty() && clock.elapsed() < 60000) runEventLoop(20);
        const LoopGapProbe::Gap gap = probe.take();
        state.counters["send_s"] = double(clock.elapsed()) / 1e3;
        runEventLoop(1500);
        state.counters["worst_ms"] = gap.ms;
        state.counters["worst_cpu_ms"] = gap.cpuMs;
        state.counters["received"] = double(window.TxtRecu->store().size());
        if (panel.messages != QStringList{QStringLiteral("chaine envoyé")})
            state.SkipWithError("no box");
    }
    state.SetLabel("10000 characters, 9600 baud, loopback plug");
}
BENCHMARK(LongSendUnanswered)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
