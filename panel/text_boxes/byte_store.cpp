/*
 * Keeps a byte text in chunks of at most chunkLength bytes and counts its display rows: each line,
 * ended by '\n', is cut into rows of at most rowLength bytes. Each chunk records its first break,
 * the rows started after that break and the column its end reaches. For each chunk, startOf_,
 * rowsBefore_ and columnAt_ hold its first offset, the rows started before it and its starting
 * column, so a position or row is found by binary search plus a scan of one chunk. append grows
 * only the last chunk, and replace rebuilds the chunks an edit touches; recount then fixes the
 * three arrays from there on. There is always at least one chunk, and one entry per chunk in each
 * array.
 */
#include "byte_store.h"

#include <algorithm>
#include <cstring>

namespace {

// Small enough that scanning a chunk for a row is quick, large enough that
// the counts kept per chunk are a small part of the memory.
constexpr qint64 chunkLength = 16 * 1024;

// The multiples of rowLength in [from, to).
qint64 multiplesBetween(qint64 from, qint64 to) {
    // ceilDiv(n) counts the multiples in [0, n). With rowLength R, [R-1, 2R+1) gives 3 - 1 = 2,
    // namely R and 2R.
    const auto ceilDiv = [](qint64 n) {
        return (n + ByteStore::rowLength - 1) / ByteStore::rowLength;
    };
    return to > from ? ceilDiv(to) - ceilDiv(from) : 0;
}

// The offset of the first line break in [from, to) of `bytes`, or `to`.
qint64 lineEnd(const char* bytes, qint64 from, qint64 to) {
    const void* found = std::memchr(bytes + from, '\n', size_t(to - from));
    return found ? static_cast<const char*>(found) - bytes : to;
}

// Whether a character at `column` starts a row.
bool startsRow(qint64 column, char byte) {
    // A '\n' at a nonzero multiple ends its line without a row of its own. A line exactly
    // rowLength long therefore takes one row, and its break starts none.
    return column % ByteStore::rowLength == 0 && (column == 0 || byte != '\n');
}

} // namespace

ByteStore::ByteStore() {
    clear();
}

void ByteStore::clear() {
    chunks_.assign(1, Chunk());
    startOf_.assign(1, 0);
    rowsBefore_.assign(1, 0);
    columnAt_.assign(1, 0);
    size_ = 0;
}

// Bytes up to and including the first break continue the previous chunk's line and are counted
// only in rowsIn, once the starting column is known. innerRows and tailColumn count from column 0
// after that break.
void ByteStore::take(Chunk& chunk, char byte) {
    const int offset = int(chunk.bytes.size());
    // The last chunk takes what is received: room for a whole chunk at once.
    if (chunk.bytes.capacity() == chunk.bytes.size()) chunk.bytes.reserve(chunkLength);
    chunk.bytes.push_back(byte);
    if (chunk.firstBreak < 0) {
        if (byte == '\n') chunk.firstBreak = offset;
        return;
    }
    if (startsRow(chunk.tailColumn, byte)) ++chunk.innerRows;
    chunk.tailColumn = byte == '\n' ? 0 : chunk.tailColumn + 1;
}

ByteStore::Chunk ByteStore::chunkOf(QByteArrayView bytes) {
    Chunk chunk;
    chunk.bytes.reserve(size_t(bytes.size())); // exactly: only the last chunk grows
    for (char byte : bytes) take(chunk, byte);
    return chunk;
}

// Rows before the first break depend on the column the chunk starts at. Starting at R-2 with
// firstBreak 5, the bytes run over columns R-2 to R+2 and start one row, at R. breakColumn 0 is an
// empty line, whose break is its own row.
qint64 ByteStore::rowsIn(const Chunk& chunk, qint64 column) {
    const qint64 length = qint64(chunk.bytes.size());
    if (chunk.firstBreak < 0) return multiplesBetween(column, column + length);
    const qint64 breakColumn = column + chunk.firstBreak;
    return multiplesBetween(column, breakColumn) + (breakColumn == 0 ? 1 : 0) + chunk.innerRows;
}

qint64 ByteStore::columnAfter(const Chunk& chunk, qint64 column) {
    return chunk.firstBreak < 0 ? column + qint64(chunk.bytes.size()) : chunk.tailColumn;
}

qint64 ByteStore::endColumn() const {
    return columnAfter(chunks_.back(), columnAt_.back());
}

void ByteStore::append(char byte) {
    // A new empty chunk gets its array entries from recount before it takes the byte.
    if (qint64(chunks_.back().bytes.size()) == chunkLength) {
        chunks_.emplace_back();
        recount(chunks_.size() - 1);
    }
    take(chunks_.back(), byte);
    ++size_;
}

void ByteStore::replace(qint64 at, qint64 count, QByteArrayView bytes) {
    at = std::clamp<qint64>(at, 0, size_);
    count = std::clamp<qint64>(count, 0, size_ - at);
    // A position equal to size_ falls in the last chunk.
    size_t first = chunkAt(at);
    size_t last = chunkAt(at + count);
    // A small result takes its neighbour in, so that edits leave no crumbs.
    const qint64 kept = (at - startOf_[first]) + bytes.size() +
                        (startOf_[last] + qint64(chunks_[last].bytes.size()) - at - count);
    if (kept < chunkLength / 4 && last + 1 < chunks_.size())
        ++last;
    else if (kept < chunkLength / 4 && first > 0)
        --first;
    QByteArray joined;
    const auto add = [&joined](const Chunk& chunk, qint64 from, qint64 to) {
        joined.append(chunk.bytes.data() + from, to - from);
    };
    // Copies the bytes before `at`, stopping at the chunk that holds it.
    for (size_t i = first; i <= last && startOf_[i] < at; ++i)
        add(chunks_[i], 0, std::min<qint64>(chunks_[i].bytes.size(), at - startOf_[i]));
    joined.append(bytes.data(), bytes.size());
    // Copies what follows the replaced range; from is 0 for chunks that lie wholly after it.
    for (size_t i = first; i <= last; ++i) {
        const qint64 from = std::max<qint64>(0, at + count - startOf_[i]);
        if (from < qint64(chunks_[i].bytes.size())) add(chunks_[i], from, chunks_[i].bytes.size());
    }
    std::vector<Chunk> pieces;
    for (qint64 from = 0; from < joined.size(); from += chunkLength)
        pieces.push_back(chunkOf(
            QByteArrayView(joined).sliced(from, std::min(chunkLength, joined.size() - from))));
    // Only when every chunk was replaced with nothing is one empty chunk kept, so the store is
    // never without a chunk.
    if (pieces.empty() && chunks_.size() == last - first + 1) pieces.emplace_back();
    chunks_.erase(chunks_.begin() + qsizetype(first), chunks_.begin() + qsizetype(last) + 1);
    chunks_.insert(chunks_.begin() + qsizetype(first), std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    size_ += bytes.size() - count;
    recount(first);
}

// Each chunk's entries come from the previous chunk's, so this runs in order and relies on the
// entries before first being right.
void ByteStore::recount(size_t first) {
    startOf_.resize(chunks_.size());
    rowsBefore_.resize(chunks_.size());
    columnAt_.resize(chunks_.size());
    for (size_t i = first; i < chunks_.size(); ++i) {
        if (i == 0) {
            startOf_[0] = rowsBefore_[0] = columnAt_[0] = 0;
            continue;
        }
        const Chunk& before = chunks_[i - 1];
        startOf_[i] = startOf_[i - 1] + qint64(before.bytes.size());
        rowsBefore_[i] = rowsBefore_[i - 1] + rowsIn(before, columnAt_[i - 1]);
        columnAt_[i] = columnAfter(before, columnAt_[i - 1]);
    }
}

size_t ByteStore::chunkAt(qint64 position) const {
    // Takes the last chunk starting at or before `position`; with chunks starting at 0 and 16384,
    // position 16384 falls in the second.
    const auto after = std::upper_bound(startOf_.begin(), startOf_.end(), position);
    return size_t(after - startOf_.begin()) - 1;
}

QByteArray ByteStore::bytes(qint64 from, qint64 count) const {
    from = std::clamp<qint64>(from, 0, size_);
    count = std::clamp<qint64>(count, 0, size_ - from);
    QByteArray out;
    out.reserve(count);
    // count was clamped, so the loop never runs past the last chunk.
    for (size_t i = chunkAt(from); count > 0; ++i) {
        const Chunk& chunk = chunks_[i];
        const qint64 offset = from - startOf_[i];
        const qint64 take = std::min<qint64>(count, qint64(chunk.bytes.size()) - offset);
        out.append(chunk.bytes.data() + offset, take);
        from += take;
        count -= take;
    }
    return out;
}

// Only the rest of one chunk is returned, so a caller loops for more; the view points into the
// store and holds until the store changes.
QByteArrayView ByteStore::piece(qint64 from) const {
    from = std::clamp<qint64>(from, 0, size_);
    const size_t i = chunkAt(from);
    const qint64 offset = from - startOf_[i];
    return QByteArrayView(chunks_[i].bytes.data() + offset,
                          qint64(chunks_[i].bytes.size()) - offset);
}

qint64 ByteStore::heldBytes() const {
    qint64 held = 0;
    for (const Chunk& chunk : chunks_) held += qint64(chunk.bytes.capacity());
    // An estimate: the bytes' capacity plus each reserved chunk slot's struct and its three array
    // entries.
    const qint64 perChunk = qint64(sizeof(Chunk) + 3 * sizeof(qint64));
    return held + qint64(chunks_.capacity()) * perChunk;
}

qint64 ByteStore::rowCount() const {
    // A text ending at column 0, whether empty or after a final break, has one more row, which is
    // empty.
    return rowsBefore_.back() + rowsIn(chunks_.back(), columnAt_.back()) +
           (endColumn() == 0 ? 1 : 0);
}

qint64 ByteStore::rowStart(qint64 row) const {
    row = std::clamp<qint64>(row, 0, rowCount() - 1);
    // upper_bound picks the last chunk with rowsBefore_ at most `row`, skipping chunks that start
    // no row.
    const auto after = std::upper_bound(rowsBefore_.begin(), rowsBefore_.end(), row);
    const size_t i = size_t(after - rowsBefore_.begin()) - 1;
    const Chunk& chunk = chunks_[i];
    qint64 wanted = row - rowsBefore_[i];
    qint64 column = columnAt_[i];
    // Line by line: inside a line the rows start at the multiples of rowLength.
    const char* const bytes = chunk.bytes.data();
    const qint64 length = qint64(chunk.bytes.size());
    for (qint64 offset = 0; offset < length;) {
        const qint64 end = lineEnd(bytes, offset, length);
        const qint64 starts = multiplesBetween(column, column + end - offset);
        if (wanted < starts) {
            // first is the first multiple at or after `column`. With column 5, row `wanted` starts
            // at offset + (R - 5) + wanted × R in the chunk.
            const qint64 first = (column + rowLength - 1) / rowLength * rowLength;
            return startOf_[i] + offset + first + wanted * rowLength - column;
        }
        wanted -= starts;
        column += end - offset;
        if (end == length) break;
        // A line break starts a row of its own only on an empty line.
        if (column == 0 && wanted-- == 0) return startOf_[i] + end;
        column = 0;
        offset = end + 1;
    }
    return size_; // the empty row after a final line break
}

qint64 ByteStore::rowOf(qint64 position) const {
    position = std::clamp<qint64>(position, 0, size_);
    const size_t i = chunkAt(position);
    const Chunk& chunk = chunks_[i];
    const char* const bytes = chunk.bytes.data();
    // The rows started by the characters up to the one at `position`.
    const qint64 limit = std::min<qint64>(position - startOf_[i] + 1, chunk.bytes.size());
    qint64 starts = rowsBefore_[i];
    qint64 column = columnAt_[i];
    for (qint64 offset = 0; offset < limit;) {
        const qint64 end = lineEnd(bytes, offset, limit);
        starts += multiplesBetween(column, column + end - offset);
        column += end - offset;
        if (end == limit) break;
        // A break at column 0 is the row of an empty line.
        starts += column == 0 ? 1 : 0;
        column = 0;
        offset = end + 1;
    }
    // At the end after a final break, or in an empty text, the position is on the trailing empty
    // row. For "ab\n", position 3 gives 2 starts, so row 1.
    if (position == size_ && column == 0) ++starts;
    return starts - 1;
}

QByteArray ByteStore::rowAt(qint64 start) const {
    // `start` is taken to be a row start; the row stops at rowLength bytes or before a break.
    const QByteArray row = bytes(start, rowLength);
    const qsizetype lineBreak = row.indexOf('\n');
    return lineBreak < 0 ? row : row.first(lineBreak);
}

qint64 ByteStore::nextRow(qint64 start) const {
    const qint64 end = start + rowAt(start).size();
    if (end >= size_) return -1;
    // A row ended by a break continues after that break; a row cut at rowLength continues at end.
    // The result is -1 when end reaches size_.
    return bytes(end, 1).front() == '\n' ? end + 1 : end;
}
