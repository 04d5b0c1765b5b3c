/*
 * Builds a reception view's row index step by step. layOut() resets it, and takeIn() walks the
 * sent runs in order: it lays the received bytes up to each run's position, then that run's bytes,
 * then the rest received. laidReceived_ and laidSent_ mark how far each is laid. openLength_,
 * openRun_ and lastByte_ carry the open last row across calls, so new bytes continue it. Rows are
 * keyed by received position in blocks of 65536: one 64-bit key per block and one 32-bit offset
 * per row, which rowOf() searches in two steps.
 */
#include "reception_rows.h"

#include <algorithm>
#include <cstring>

ReceptionRows::ReceptionRows(const ByteStore& store, const ReceptionMarks& marks, qint64 rowLength)
    : store_(store), marks_(marks), rowLength_(rowLength) {}

void ReceptionRows::layOut() {
    blockKeys_ = {};
    offsets_ = {};
    sentRows_ = {};
    laidReceived_ = laidSent_ = 0;
    nextStamp_ = 0;
    openLength_ = 0;
    openRun_ = -1;
    lastByte_ = 0;
    // The rows the bytes fill at least: no copies of a growing list.
    offsets_.reserve(size_t(store_.size() / rowLength_ + 1));
    takeIn();
}

void ReceptionRows::takeIn() {
    const qint64 sentSize = marks_.sentBytes().size();
    while (laidSent_ < sentSize) {
        const size_t run = marks_.runOf(laidSent_);
        const qint64 at = marks_.runs()[run].at;
        if (at > laidReceived_) layReceived(std::min(at, store_.size()));
        if (at > laidReceived_) return; // not received yet: a store set anew
        // Lays the whole run at once, up to the next run's start or the end of the sent bytes.
        laySent(run, marks_.runEnd(run));
    }
    layReceived(store_.size());
}

void ReceptionRows::laySent(size_t run, qint64 to) {
    const qint64 runStart = marks_.runs()[run].from;
    while (laidSent_ < to) {
        // A sent row begins when the open row shows another run, the row is full, or a run starts.
        // So two runs never share a row, even when both stand at the same received position.
        if (openRun_ != qint64(run) || openLength_ == rowLength_ || laidSent_ == runStart) {
            addRow(marks_.runs()[run].at);
            // The row's key is the run's received position, so a sent row shares its key with the
            // received row that follows it.
            sentRows_.push_back({count() - 1, laidSent_});
            openRun_ = qint64(run);
            openLength_ = 0;
        }
        const qint64 take = std::min(to - laidSent_, rowLength_ - openLength_);
        openLength_ += take;
        laidSent_ += take;
    }
}

void ReceptionRows::layReceived(qint64 to) {
    const std::vector<ReceptionMarks::Stamp>& stamps = marks_.stamps();
    // Rows of text end at line breaks, and may hold their line's LF beyond
    // their length (it shows as the row's end, not as a row of its own);
    // rows of bytes end at pauses only.
    const bool textRows = rowLength_ == ByteStore::rowLength;
    while (laidReceived_ < to) {
        QByteArrayView piece = store_.piece(laidReceived_);
        piece.truncate(std::min(piece.size(), to - laidReceived_));
        const char* bytes = piece.data();
        const qint64 size = piece.size();
        for (qint64 i = 0; i < size;) {
            const qint64 position = laidReceived_ + i;
            while (nextStamp_ < stamps.size() && stamps[nextStamp_].position < position)
                ++nextStamp_;
            bool stamped = false;
            if (nextStamp_ < stamps.size() && stamps[nextStamp_].position == position) {
                // Rows of bytes skip stamps that only mark a line break, so they break at pauses
                // and sends alone.
                stamped = textRows || !stamps[nextStamp_].afterLineBreak;
                ++nextStamp_;
            }
            const char byte = bytes[i];
            // A full text row still takes its LF, so a line of exactly rowLength bytes plus its LF
            // stays one row.
            const bool full = openLength_ >= rowLength_ && !(textRows && byte == '\n');
            const bool lineEnded =
                textRows && (lastByte_ == '\n' || (lastByte_ == '\r' && byte != '\n'));
            // openRun_ >= 0 means the last row shows sent bytes, so received bytes after a run
            // always start a new row.
            if (offsets_.empty() || openRun_ >= 0 || full || stamped || lineEnded) {
                addRow(position);
                openRun_ = -1;
                openLength_ = 0;
            }
            // As far as the row goes in this piece: to its length, the next
            // stamp, or the first line break's byte.
            qint64 span = std::min(size - i, std::max<qint64>(1, rowLength_ - openLength_));
            if (nextStamp_ < stamps.size())
                span = std::min(span, stamps[nextStamp_].position - position);
            // Each memchr cuts the span to end just after the LF or CR it finds. The CR search
            // runs within the span the LF search already cut, so whichever comes first wins.
            for (const char end : {'\n', '\r'}) {
                const void* found = textRows ? std::memchr(bytes + i, end, size_t(span)) : nullptr;
                if (found) span = static_cast<const char*>(found) - (bytes + i) + 1;
            }
            openLength_ += span;
            i += span;
            lastByte_ = bytes[i - 1];
        }
        // The whole piece counts as laid, since the inner loop stops only at its end.
        laidReceived_ += size;
    }
}

qint64 ReceptionRows::key(qint64 row) const {
    // Row 70000 reads blockKeys_[1] (70000 >> 16) plus offsets_[70000].
    return blockKeys_[size_t(row >> blockBits)] + offsets_[size_t(row)];
}

void ReceptionRows::addRow(qint64 key) {
    // The first row of each block of 65536 rows stores its full key; each other row stores its
    // distance from it.
    if ((count() & ((qint64(1) << blockBits) - 1)) == 0) blockKeys_.push_back(key);
    offsets_.push_back(quint32(key - blockKeys_.back()));
}

qint64 ReceptionRows::sentIndex(qint64 row) const {
    const auto found =
        std::lower_bound(sentRows_.begin(), sentRows_.end(), row,
                         [](const SentRow& sent, qint64 index) { return sent.row < index; });
    return found != sentRows_.end() && found->row == row ? found - sentRows_.begin() : -1;
}

ReceptionRows::Row ReceptionRows::row(qint64 index) const {
    if (const qint64 sent = sentIndex(index); sent >= 0) {
        const qint64 from = sentRows_[size_t(sent)].offset;
        const qint64 runEnd = marks_.runEnd(marks_.runOf(from));
        // A sent row ends at rowLength bytes, its run's end, or what is laid so far, whichever
        // comes first.
        return {true, from, std::min({from + rowLength_, runEnd, laidSent_})};
    }
    // A received row ends where the next row stands, or at laidReceived_ for the last row. When a
    // sent row follows, that is the sent row's position.
    return {false, key(index), index + 1 < count() ? key(index + 1) : laidReceived_};
}

qint64 ReceptionRows::rowOf(qint64 position) const {
    // Finds the last block whose first key is at most position, then the last row in it whose
    // offset is at most the rest. Among rows with equal keys, this picks the received row after
    // the sent ones. A position before every key gives row 0.
    const auto block = std::upper_bound(blockKeys_.begin(), blockKeys_.end(), position);
    if (block == blockKeys_.begin()) return 0;
    const qint64 first = qint64(block - blockKeys_.begin() - 1) << blockBits;
    const auto from = offsets_.begin() + first;
    const auto to = offsets_.begin() + std::min(count(), first + (qint64(1) << blockBits));
    return first + (std::upper_bound(from, to, quint32(position - *(block - 1))) - from) - 1;
}

qint64 ReceptionRows::positionOf(qint64 index) const {
    // An index out of range clamps to the first or last row; with no rows at all, this gives 0.
    return count() == 0 ? 0 : key(std::clamp<qint64>(index, 0, count() - 1));
}

qint64 ReceptionRows::heldBytes() const {
    // Counts capacity, not size, since the reserve in layOut() holds room for more rows than are
    // laid.
    return qint64(blockKeys_.capacity() * sizeof(qint64) + offsets_.capacity() * sizeof(quint32) +
                  sentRows_.capacity() * sizeof(SentRow));
}
