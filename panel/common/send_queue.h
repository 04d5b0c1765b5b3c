// The window's sends, given to the library from the event loop: at each
// tick only what the library takes without waiting (what fits in the little
// it is let hold queued), so that no send holds the window, however long.
// Sends go out whole and in the order they were queued.
#pragma once

#include "line_io.h"

#include <QByteArray>
#include <QObject>
#include <deque>
#include <functional>

class PeriodicTick;

// The bytes the library is let hold queued: far inside any driver's transmit
// buffer (4096 bytes for the kernel's ttys), so that SENDSTRING never waits,
// and more than a tick's worth at any rate the lists offer.
constexpr int16_t sendQueuedMost = 512;

// What the library takes now without waiting.
int roomToSend(LineIO& line);

class SendQueue : public QObject {
    Q_OBJECT

  public:
    enum class Call { sendString, sendByte };
    // Called once the last byte was taken, or when a stop dropped the send.
    using Done = std::function<void(bool stopped)>;

    SendQueue(LineIO& line, PeriodicTick& tick, QObject* parent);

    // Queues `bytes` behind the sends queued. With none queued the first
    // piece goes at once, so a short send is over on return. `sendByte`
    // sends are given whole, one SENDBYTE a byte, once there is room for all
    // of them. An empty text still gets its SENDSTRING.
    void send(QByteArray bytes, Call call, Done done);
    // Gives the library what it takes now, piece after piece while it has
    // room (64 KB at most); called at each tick.
    void feed();
    // Drops what the library has not taken yet, every queued send with it.
    void stop();

    bool busy() const { return !queue_.empty(); }
    // Bytes taken and bytes queued since the queue last stood empty.
    qint64 taken() const { return taken_; }
    qint64 total() const { return total_; }

  signals:
    // The queue became busy, or empty again.
    void busyChanged(bool busy);

  private:
    struct Send {
        QByteArray bytes;
        Call call;
        Done done;
        qsizetype taken = 0;
    };
    // Gives the front send a piece; false when the library takes nothing
    // more now, or a stop came meanwhile.
    bool feedFront();
    void finishFront();

    LineIO& line_;
    std::deque<Send> queue_;
    qint64 taken_ = 0, total_ = 0;
    unsigned stops_ = 0; // counts stops, which a call under way may run
};
