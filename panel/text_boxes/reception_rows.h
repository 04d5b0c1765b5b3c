// The rows of a reception view, laid out from the received bytes and their
// marks: a row ends at a line break (LF, CR LF, or a CR alone), where a
// stamped row begins (a gap, the first byte read after a send), before and
// after sent bytes, and at `rowLength` bytes. Each row is held as 4 bytes
// (its position from its block's first row), so rows of 16 bytes cost a
// quarter of a byte per received byte; bytes taken in later are laid out
// from where the last row stands.
#pragma once

#include "byte_store.h"
#include "reception_marks.h"

#include <vector>

class ReceptionRows {
  public:
    struct Row {
        bool sent;
        qint64 from, to; // received positions, or offsets into the sent bytes
    };

    ReceptionRows(const ByteStore& store, const ReceptionMarks& marks, qint64 rowLength);

    // Lays every row out anew.
    void layOut();
    // Lays out the bytes received and sent since.
    void takeIn();

    qint64 count() const { return qint64(offsets_.size()); }
    Row row(qint64 index) const;
    // The row showing the received byte at `position` (at the end, the last
    // row).
    qint64 rowOf(qint64 position) const;
    // The received position a row stands at: its first byte's, or where its
    // sent bytes came.
    qint64 positionOf(qint64 index) const;
    qint64 rowLength() const { return rowLength_; }
    qint64 heldBytes() const;

  private:
    void layReceived(qint64 to);
    void laySent(size_t run, qint64 to);
    // The index of `row` among sentRows_, or -1.
    qint64 sentIndex(qint64 row) const;
    qint64 key(qint64 row) const;
    void addRow(qint64 key);

    const ByteStore& store_;
    const ReceptionMarks& marks_;
    const qint64 rowLength_;
    // Per row, the received position it stands at (its key), not
    // decreasing: the first row's of each block of blockRows rows, and each
    // row's from there (a block spans at most blockRows rows of 257 bytes).
    static constexpr int blockBits = 16;
    std::vector<qint64> blockKeys_;
    std::vector<quint32> offsets_;
    // The rows of sent bytes: their index and offset.
    struct SentRow {
        qint64 row;
        qint64 offset;
    };
    std::vector<SentRow> sentRows_;
    qint64 laidReceived_ = 0;
    qint64 laidSent_ = 0;
    size_t nextStamp_ = 0;
    // The last row: its length, and the run it shows when sent (-1: received).
    qint64 openLength_ = 0;
    qint64 openRun_ = -1;
    char lastByte_ = 0;
};
