// How long "Emission d'une chaine" keeps the window from answering: a
// megabyte pasted into it, then keys typed after it, on one line or in lines
// of 80. The figure is the longest gap between the ticks of a 1 ms probe
// timer, from the key's posting until the window is quiet again (its repaint
// included): a window manager's ping waits that long at most.
#include "bench_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// The longest time the event loop went without running it.
class Probe {
  public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const int64_t now = nowNs();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start(1);
    }
    // The longest gap since the last call, in milliseconds.
    double take() {
        const double ms = double(longest_) / 1e6;
        longest_ = 0;
        last_ = nowNs();
        return ms;
    }

  private:
    QTimer timer_;
    int64_t last_ = nowNs();
    int64_t longest_ = 0;
};

// Posts a key's press and release to `box`, as the X server's come.
double unansweredMs(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text,
                    Probe& probe) {
    probe.take();
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    runEventLoop(300);
    return probe.take();
}

QString megabyte(int lineLength) {
    QString text(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = lineLength && i % lineLength == lineLength - 1 ? u'\n' : QChar(u'a' + i % 26);
    return text;
}

constexpr int pastes = 5, keysAfterEach = 10;

void SendingAreaPaste(benchmark::State& state) {
    const int lineLength = int(state.range(0));
    std::vector<double> pasteMs, keyMs;
    for (auto _ : state) {
        BenchPanel panel("loopback");
        ByteTextBox* box = panel.window->TextEnvoi;
        box->setFocus();
        QApplication::clipboard()->setText(megabyte(lineLength));
        Probe probe;
        for (int round = 0; round < pastes; ++round) {
            box->setPlainText(QString());
            runEventLoop(200);
            pasteMs.push_back(unansweredMs(box, Qt::Key_V, Qt::ControlModifier, {}, probe));
            for (int key = 0; key < keysAfterEach; ++key)
                keyMs.push_back(
                    unansweredMs(box, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), probe));
        }
        if (box->store().size() != (1 << 20) + keysAfterEach) state.SkipWithError("not pasted");
    }
    state.counters["paste_ms"] = median(pasteMs);
    state.counters["paste_worst_ms"] = *std::max_element(pasteMs.begin(), pasteMs.end());
    state.counters["key_ms"] = median(keyMs);
    state.counters["key_worst_ms"] = *std::max_element(keyMs.begin(), keyMs.end());
    state.SetLabel(lineLength ? "lines of 80" : "one line");
}
BENCHMARK(SendingAreaPaste)->Arg(0)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
