/*
 * Sends queued bytes to the line a piece at a time. send queues a send and, if the queue was idle,
 * feeds at once. Each PeriodicTick timeout calls feed, which repeats feedFront until the line
 * takes nothing more or a tick's 64 KB has gone out. A stop counter is read before each library
 * call and compared after it, so feedFront can notice a stop made during that call and return
 * without touching the emptied queue.
 */
#include "send_queue.h"

#include "periodic_tick.h"

#include <algorithm>

namespace {

// What one tick gives at most where the library holds nothing back (a
// pseudo-terminal, no port open), so that a tick stays short.
constexpr qsizetype tickMost = 64 * 1024;

} // namespace

// Example: with 100 bytes held, room is 512 - 100 = 412; it is 0 or less when the library holds
// 512 or more.
int roomToSend(LineIO& line) {
    return sendQueuedMost - line.OUTBUFFER();
}

SendQueue::SendQueue(LineIO& line, PeriodicTick& tick, QObject* parent)
    : QObject(parent), line_(line) {
    connect(&tick, &PeriodicTick::timeout, this, &SendQueue::feed);
}

void SendQueue::send(QByteArray bytes, Call call, Done done) {
    const bool wasIdle = queue_.empty();
    // Progress counts restart only from an empty queue, so taken and total span the whole busy
    // stretch.
    if (wasIdle) taken_ = total_ = 0;
    total_ += bytes.size();
    queue_.push_back({std::move(bytes), call, std::move(done)});
    if (!wasIdle) return;
    emit busyChanged(true);
    feed();
}

void SendQueue::feed() {
    const qint64 before = taken_;
    // busy() comes first because a finished send or a stop can empty the queue.
    while (busy() && taken_ - before < tickMost && feedFront()) {
    }
}

bool SendQueue::feedFront() {
    Send& front = queue_.front();
    const unsigned stops = stops_;
    if (front.bytes.isEmpty()) {
        if (front.call == Call::sendString) line_.SENDSTRING(front.bytes);
        if (stops != stops_) return false;
        finishFront();
        return true;
    }
    const qsizetype rest = front.bytes.size() - front.taken;
    const int room = roomToSend(line_);
    if (front.call == Call::sendByte) {
        // All or nothing: these bytes go only once room covers the whole rest.
        if (room < rest) return false;
        taken_ += rest;
        for (qsizetype i = front.taken; i < front.bytes.size(); ++i) {
            line_.SENDBYTE(int16_t(static_cast<unsigned char>(front.bytes[i])));
            if (stops != stops_) return false;
        }
    } else {
        if (room <= 0) return false;
        const qsizetype piece = std::min<qsizetype>(room, rest);
        taken_ += piece;
        front.taken += piece;
        // Example: with room 412, a 1000-byte text first sends bytes 0 to 411 and sets front.taken
        // to 412; a text that fits in one piece is passed whole.
        line_.SENDSTRING(front.taken == piece && piece == front.bytes.size()
                             ? front.bytes
                             : front.bytes.mid(front.taken - piece, piece));
        if (stops != stops_) return false;
        // Room may be left: a pseudo-terminal, or no port, holds nothing.
        if (front.taken < front.bytes.size()) return true;
    }
    finishFront();
    return true;
}

void SendQueue::finishFront() {
    // done is moved out before pop_front, because popping destroys the Send that holds it.
    const Done done = std::move(queue_.front().done);
    queue_.pop_front();
    if (queue_.empty()) emit busyChanged(false);
    // Last: its message box lets the ticks feed the next send meanwhile.
    if (done) done(false);
}

void SendQueue::stop() {
    ++stops_;
    std::deque<Send> dropped;
    // Swapping first leaves queue_ empty before any done runs, so a done that queues a new send
    // starts it afresh.
    dropped.swap(queue_);
    if (dropped.empty()) return;
    emit busyChanged(false);
    for (Send& send : dropped)
        if (send.done) send.done(true);
}
