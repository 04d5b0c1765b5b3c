/*
 * Records the stamps where rows begin and the sent bytes grouped in runs, in the order bytes are
 * received and sent. stampAt() and runOf() binary-search these records, relying on positions and
 * offsets growing with each call. received() and sent() share the last read time and
 * sentSinceRead_, so a send between two reads stamps the next received byte.
 */
#include "reception_marks.h"

#include <QDateTime>
#include <algorithm>

static_assert(sizeof(ReceptionMarks::Stamp) == 16, "a stamp takes two words");

ReceptionMarks::ReceptionMarks() : clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void ReceptionMarks::received(qint64 position, char byte) {
    const qint64 now = clock_();
    // A CR alone ends a line too, as many devices end theirs; CR LF is one end.
    const bool lineEnded = lastByte_ == '\n' || (lastByte_ == '\r' && byte != '\n');
    const bool paused = lastReadMs_ < 0 || now - lastReadMs_ > gapMs_ || sentSinceRead_;
    // Milliseconds fit in 62 bits for a hundred million years.
    if (paused || lineEnded) stamps_.push_back({position, now & ((qint64(1) << 62) - 1), !paused});
    lastReadMs_ = now;
    lastByte_ = byte;
    sentSinceRead_ = false;
}

void ReceptionMarks::sent(qint64 position, QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    const qint64 now = clock_();
    // A new run starts when the position has moved (something was received in between) or the gap
    // has passed. Otherwise the bytes extend the last run, whose end runEnd() finds from the next
    // run's start.
    if (runs_.empty() || runs_.back().at != position || now - lastSentMs_ > gapMs_)
        runs_.push_back({position, qint64(sent_.size()), now});
    sent_.append(bytes.data(), bytes.size());
    lastSentMs_ = now;
    sentSinceRead_ = true;
}

void ReceptionMarks::clear() {
    stamps_ = {};
    sent_ = {};
    runs_ = {};
    lastReadMs_ = lastSentMs_ = -1;
    lastByte_ = 0;
    sentSinceRead_ = false;
}

void ReceptionMarks::clearSent() {
    sent_ = {};
    runs_ = {};
}

qint64 ReceptionMarks::stampAt(qint64 position) const {
    const auto found =
        std::lower_bound(stamps_.begin(), stamps_.end(), position,
                         [](const Stamp& stamp, qint64 at) { return stamp.position < at; });
    return found != stamps_.end() && found->position == position ? found->ms : -1;
}

size_t ReceptionMarks::runOf(qint64 offset) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), offset,
                         [](qint64 at, const SentRun& run) { return at < run.from; });
    // An offset before the first run, or an empty list of runs, gives 0.
    return size_t(std::max<ptrdiff_t>(0, after - runs_.begin() - 1));
}

qint64 ReceptionMarks::runEnd(size_t run) const {
    return run + 1 < runs_.size() ? runs_[run + 1].from : qint64(sent_.size());
}

qint64 ReceptionMarks::heldBytes() const {
    return qint64(stamps_.capacity() * sizeof(Stamp) + runs_.capacity() * sizeof(SentRun)) +
           sent_.capacity();
}
