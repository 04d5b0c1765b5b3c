// How long "Emission d'une chaine" keeps the window from answering: a
// megabyte pasted into it, then keys typed after it, on one line or in lines
// of 80. The figure is the longest gap between the ticks of a 1 ms probe
// timer, from the key's posting until the window is quiet again (its repaint
// included): a window manager's ping waits that long at most. The median over
// the pastes and keys, and the worst with the CPU the window took in it.
#include "bench_panel.h"
#include "loop_gap_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Posts a key's press and release to `box`, as the X server's come.
LoopGapProbe::Gap unanswered(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             const QString& text, LoopGapProbe& probe) {
    probe.take();
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    runEventLoop(300);
    return probe.take();
}

QString megabyte(int lineLength) {
    QString text(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] =
            lineLength && i % lineLength == lineLength - 1 ? u'\n' : QChar(char16_t(u'a' + i % 26));
    return text;
}

constexpr int pastes = 5, keysAfterEach = 10;

void SendingAreaPaste(benchmark::State& state) {
    const int lineLength = int(state.range(0));
    std::vector<LoopGapProbe::Gap> pasteGaps, keyGaps;
    for (auto _ : state) {
        BenchPanel panel("loopback");
        ByteTextBox* box = panel.window->TextEnvoi;
        box->setFocus();
        QApplication::clipboard()->setText(megabyte(lineLength));
        LoopGapProbe probe;
        for (int round = 0; round < pastes; ++round) {
            box->setPlainText(QString());
            runEventLoop(200);
            pasteGaps.push_back(unanswered(box, Qt::Key_V, Qt::ControlModifier, {}, probe));
            for (int key = 0; key < keysAfterEach; ++key)
                keyGaps.push_back(
                    unanswered(box, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), probe));
        }
        if (box->store().size() != (1 << 20) + keysAfterEach) state.SkipWithError("not pasted");
    }
    for (const auto& [name, gaps] : {std::pair{"paste", &pasteGaps}, std::pair{"key", &keyGaps}}) {
        std::vector<double> ms, cpuMs;
        for (const LoopGapProbe::Gap& gap : *gaps) {
            ms.push_back(gap.ms);
            cpuMs.push_back(gap.cpuMs);
        }
        state.counters[std::string(name) + "_ms"] = median(ms);
        state.counters[std::string(name) + "_worst_ms"] = *std::max_element(ms.begin(), ms.end());
        state.counters[std::string(name) + "_worst_cpu_ms"] =
            *std::max_element(cpuMs.begin(), cpuMs.end());
    }
    state.SetLabel(lineLength ? "lines of 80" : "one line");
}
BENCHMARK(SendingAreaPaste)->Arg(0)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
