// What the reception area's views show beside the received bytes, kept
// apart from them: the times rows begin after a pause, and the bytes the
// window sent among them. The received text itself stays in the box's store,
// so its save, copy and edits know nothing of these.
//
// Kept only while a view asks for them, and per row, not per byte: a stamp
// where a row begins after a pause (a line break, a gap longer than the
// setting, the window's own send), and a run of sent bytes where a send came
// between two received bytes. Times are when the window read a byte (its
// receiver reads one byte a tick), not when the byte reached the line.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

class ReceptionMarks {
  public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    struct Stamp {
        qint64 position; // of the received byte that begins the row
        qint64 ms : 63;
        // A line break ended the row before (a row of text; rows of bytes
        // end at gaps only).
        bool afterLineBreak : 1;
    };
    // Sent bytes shown before the received byte at `at`: those from `from`
    // of sent() up to the next run's.
    struct SentRun {
        qint64 at;
        qint64 from;
        qint64 ms;
    };

    ReceptionMarks();

    void setClock(Clock clock) { clock_ = std::move(clock); }
    // A gap between two received bytes longer than this begins a row.
    void setGapMs(int ms) { gapMs_ = ms; }
    int gapMs() const { return gapMs_; }

    // The received byte at `position`, read now.
    void received(qint64 position, char byte);
    // `bytes` sent now, before the received byte at `position`. Sends that
    // follow each other within a gap, with nothing received between, make
    // one run.
    void sent(qint64 position, QByteArrayView bytes);
    void clear();
    // Forgets the sent bytes only.
    void clearSent();

    const std::vector<Stamp>& stamps() const { return stamps_; }
    // The stamp of the row beginning at `position`; -1 for none.
    qint64 stampAt(qint64 position) const;
    const QByteArray& sentBytes() const { return sent_; }
    const std::vector<SentRun>& runs() const { return runs_; }
    // The run holding the sent byte at `offset`.
    size_t runOf(qint64 offset) const;
    qint64 runEnd(size_t run) const;
    // Heap memory held.
    qint64 heldBytes() const;

  private:
    Clock clock_;
    int gapMs_ = 20;
    std::vector<Stamp> stamps_;
    QByteArray sent_;
    std::vector<SentRun> runs_;
    qint64 lastReadMs_ = -1;
    qint64 lastSentMs_ = -1;
    char lastByte_ = 0;
    bool sentSinceRead_ = false;
};
