// The reception area's text, one byte per character (its Windows-1252
// code), with what finds its display rows: a line longer than rowLength
// characters shows as several rows. The bytes lie in chunks of at most 16 KiB,
// each with a few counts that give its rows from the column it starts at, so
// that an append costs the same at any length, an edit touches the chunks it
// edits, and a row is found by a binary search and a scan of one chunk.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

class ByteStore {
  public:
    static constexpr qint64 rowLength = 256;

    ByteStore();

    qint64 size() const { return size_; }
    void append(char byte);
    // Replaces `count` bytes from `at` by `bytes`.
    void replace(qint64 at, qint64 count, QByteArrayView bytes);
    void clear();
    QByteArray bytes(qint64 from, qint64 count) const;
    // The bytes from `from` to the end of the chunk holding it, uncopied;
    // valid until the next change.
    QByteArrayView piece(qint64 from) const;
    // Heap memory held for the text: chunks and their counts.
    qint64 heldBytes() const;

    // Display rows: a row starts at each line's start and every rowLength
    // characters inside a line. The rows of a line of L characters are
    // max(1, ceil(L / rowLength)); a text ending with a line break ends with
    // an empty row.
    qint64 rowCount() const;
    // The position of the first character of `row` (clamped to the rows).
    qint64 rowStart(qint64 row) const;
    // The row that shows the caret at `position`: a position just after the
    // last character of a full row, before a line break or the end, is on
    // that row.
    qint64 rowOf(qint64 position) const;
    // The characters of the row starting at `start`, without its line break.
    QByteArray rowAt(qint64 start) const;
    // The start of the row after the one starting at `start`; -1 after the
    // last row.
    qint64 nextRow(qint64 start) const;

  private:
    struct Chunk {
        std::vector<char> bytes;
        int firstBreak = -1;  // offset of the first line break
        int tailColumn = 0;   // characters after the last line break
        qint64 innerRows = 0; // rows starting after the first line break
    };
    static void take(Chunk& chunk, char byte);
    static Chunk chunkOf(QByteArrayView bytes);
    static qint64 rowsIn(const Chunk& chunk, qint64 column);
    static qint64 columnAfter(const Chunk& chunk, qint64 column);
    // The chunk holding `position`; the last one for the end.
    size_t chunkAt(qint64 position) const;
    // The positions, rows and columns at the starts of the chunks from
    // `first` on.
    void recount(size_t first);
    qint64 endColumn() const;

    std::vector<Chunk> chunks_; // never empty
    std::vector<qint64> startOf_;
    std::vector<qint64> rowsBefore_;
    std::vector<qint64> columnAt_;
    qint64 size_ = 0;
};
