// What showing a received byte costs the window, paint included, with 1 KB
// or 16 MB already in TxtRecu, in lines of 80 ended by LF or by CR alone, or
// as one single line: the main
// thread's CPU in the shows that lay out what the receiver appended and in
// the repaints of the window, over the bytes appended. The byte's share of
// the receiver's tick (READBYTE, the pump) does not depend on the text; the
// CPU of the receiving runs holds it.
#include "bench_durations.h"
#include "bench_panel.h"

#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <utility>
#include <vector>

namespace {

// How a received stream ends its lines.
enum class LineEnds { LineFeed, CarriageReturn, None };

// Characters `from` to `to` of a stream with a line end every 80, or none.
QByteArray receivedBytes(int64_t from, int64_t to, LineEnds ends) {
    QByteArray bytes;
    for (int64_t i = from; i < to; ++i) {
        const bool lineEnd = ends != LineEnds::None && i % 80 == 79;
        bytes += lineEnd ? (ends == LineEnds::LineFeed ? '\n' : '\r') : char('a' + i % 26);
    }
    return bytes;
}

// The main thread's CPU in showing received text, over the event loop's runs.
class ShowingCpu {
  public:
    explicit ShowingCpu(BenchPanel& panel)
        : window_(panel.window.get()), area_(panel.window->TxtRecu),
          timing_([this](QObject* receiver, QEvent* event, double seconds) {
              handled(receiver, event, seconds);
          }) {}
    // Seconds spent since the last call.
    double take() {
        shown_ = area_->shownSize();
        return std::exchange(total_, 0.0);
    }

  private:
    void handled(QObject* receiver, QEvent* event, double spent) {
        // A show is a timer's event that took more of the text in.
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver)) {
            if (area_->shownSize() != shown_) total_ += spent;
            shown_ = area_->shownSize();
        } else if (event->type() == QEvent::UpdateRequest && receiver == window_) {
            total_ += spent;
        }
    }

    QObject* window_;
    const ReceptionArea* area_;
    qint64 shown_ = 0;
    double total_ = 0;
    EventCpu timing_;
};

// Rounds of two windows of the same length, one with 1 KB in TxtRecu and
// one with 16 MB, each with bytes waiting for most of its ticks. The figures
// are the median window's and the median round's ratio: the shared machine
// now and then takes time for seconds, and a round's two windows share it.
constexpr int rounds = 11;
const int64_t textSizes[] = {1 << 10, 16 << 20};

void ReceiverAppend(benchmark::State& state) {
    const auto ends = LineEnds(state.range(0));
    const double seconds = benchSeconds("APPEND", 0.5, 0.2);
    std::vector<double> usPerByte[2], ratios;
    double appended = 0;
    for (auto _ : state) {
        BenchPanel panel("loopback");
        // Faster than the receiver: the bytes wait for their ticks.
        panel.window->Vitesse->setEditText(QStringLiteral("115200"));
        panel.window->Command16->click();
        panel.window->Command2->click();
        ShowingCpu showing(panel);
        // Fewer bytes than the window has ticks, so that each window shows its own.
        const int count = int(seconds * 900);
        const int settling = 30;
        for (int round = 0; round < rounds; ++round) {
            double cost[2] = {0, 0};
            // Which goes first alternates, so that neither always follows the other.
            for (int turn = 0; turn < 2; ++turn) {
                const int size = (round + turn) % 2;
                const int64_t already = textSizes[size];
                // As "Recevoir une chaine" fills it, and scrolled to the end as
                // a user watching the bytes come in has it.
                panel.window->TxtRecu->setPlainText(
                    QString::fromLatin1(receivedBytes(0, already, ends)));
                runEventLoop(300);
                for (QScrollBar* bar : {panel.window->TxtRecu->verticalScrollBar(),
                                        panel.window->TxtRecu->horizontalScrollBar()})
                    bar->setValue(bar->maximum());
                // The first bytes after the box was filled also repaint what
                // the filling left; a receiver that runs on has that behind it.
                panel.line.SENDSTRING(receivedBytes(already, already + settling, ends));
                runEventLoop(200);
                showing.take();
                panel.line.SENDSTRING(
                    receivedBytes(already + settling, already + settling + count, ends));
                runEventLoop(int(seconds * 1000));
                const double bytes =
                    double(panel.window->TxtRecu->toPlainText().size() - already - settling);
                if (bytes > 0) {
                    cost[size] = showing.take() / bytes * 1e6;
                    usPerByte[size].push_back(cost[size]);
                }
                appended += bytes;
            }
            if (cost[0] > 0 && cost[1] > 0) ratios.push_back(cost[1] / cost[0]);
        }
    }
    state.counters["appended"] = appended;
    state.counters["us_per_byte_1k"] = median(usPerByte[0]);
    state.counters["us_per_byte_16m"] = median(usPerByte[1]);
    state.counters["ratio_16m_1k"] = median(ratios);
    const char* labels[] = {"LF every 80", "CR every 80", "one line"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(ReceiverAppend)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
