// The store against a plain string: rows, positions and bytes after appends
// and edits that cross chunks, long lines and line breaks.
#include "text_boxes/byte_store.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Row starts as the display defines them, found the slow way.
std::vector<qint64> rowStartsOf(const std::string& text) {
    // A row starts at position 0, after each line break, and every rowLength bytes within a line,
    // except where that wrap would fall on the line's own break; the text's end counts as a break,
    // so a full last row gets no empty row after it.
    std::vector<qint64> starts;
    qint64 column = 0;
    for (qint64 at = 0; at <= qint64(text.size()); ++at) {
        const char byte = at < qint64(text.size()) ? text[size_t(at)] : '\n';
        if (column % ByteStore::rowLength == 0 && (column == 0 || byte != '\n'))
            starts.push_back(at);
        column = byte == '\n' ? 0 : column + 1;
    }
    return starts;
}

void expectSame(const ByteStore& store, const std::string& text, std::mt19937& random,
                const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(store.size(), qint64(text.size()));
    ASSERT_EQ(store.bytes(0, store.size()).toStdString(), text);
    const std::vector<qint64> starts = rowStartsOf(text);
    ASSERT_EQ(store.rowCount(), qint64(starts.size()));
    std::vector<qint64> rows;
    // Samples about one row in twenty, with steps of 1 to 40 drawn from the seeded generator, and
    // always adds the last row.
    for (size_t r = 0; r < starts.size(); r += 1 + random() % 40) rows.push_back(qint64(r));
    rows.push_back(qint64(starts.size()) - 1);
    for (qint64 row : rows) {
        const qint64 start = starts[size_t(row)];
        ASSERT_EQ(store.rowStart(row), start) << "row " << row;
        // nextRow gives -1 after the last row.
        const qint64 next = size_t(row + 1) < starts.size() ? starts[size_t(row + 1)] : -1;
        ASSERT_EQ(store.nextRow(start), next) << "row " << row;
        const std::string shown = store.rowAt(start).toStdString();
        ASSERT_LE(qint64(shown.size()), ByteStore::rowLength);
        ASSERT_EQ(shown, text.substr(size_t(start), shown.size()));
        ASSERT_EQ(shown.find('\n'), std::string::npos);
        // Every position of the row is on it, its end too unless the next
        // row starts there.
        const qint64 end = start + qint64(shown.size());
        // When the row ends where the next row starts, that end position is left out and the start
        // is checked a second time instead.
        for (qint64 at : {start, (start + end) / 2, end == next ? start : end})
            ASSERT_EQ(store.rowOf(at), row) << "position " << at;
    }
}

std::string randomBytes(std::mt19937& random, size_t length, int breakEvery) {
    std::string bytes(length, 'x');
    // Each byte is a line break with a chance of one in breakEvery, else a lowercase letter;
    // breakEvery 1 gives only breaks.
    for (char& byte : bytes)
        byte = breakEvery > 0 && int(random() % unsigned(breakEvery)) == 0
                   ? '\n'
                   : char('a' + random() % 26);
    return bytes;
}

TEST(ByteStore, RowsAndBytesMatchThePlainTextThroughAppendsAndEdits) {
    struct Case {
        const char* stream;
        int breakEvery; // 0: no line breaks
    };
    const Case cases[] = {
        {"lines", 80}, {"no line ends", 0}, {"short lines", 3}, {"long lines", 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        // The fixed seed makes every run, and any failure, repeat.
        std::mt19937 random(7);
        ByteStore store;
        std::string text;
        expectSame(store, text, random, "empty");
        for (int round = 0; round < 12; ++round) {
            for (char byte : randomBytes(random, 9000 + random() % 9000, c.breakEvery)) {
                store.append(byte);
                text += byte;
            }
            expectSame(store, text, random, "appended, round " + std::to_string(round));
            // An edit somewhere: typing, a deletion across chunks, a paste.
            const qint64 at = qint64(random() % (text.size() + 1));
            // One edit in three removes up to 40000 bytes, crossing chunks, the others 0 to 2; the
            // count is cut at the text's end so the replace stays in range.
            const qint64 count =
                std::min<qint64>(qint64(random() % 3 == 0 ? random() % 40000 : random() % 3),
                                 qint64(text.size()) - at);
            // The inserted text is up to 20000 bytes one time in three, else one byte; in the
            // no-line-ends case the edits bring breaks, one in five.
            const std::string put = randomBytes(random, random() % 3 == 0 ? random() % 20000 : 1,
                                                c.breakEvery == 0 ? 5 : c.breakEvery);
            store.replace(at, count, QByteArrayView(put.data(), qsizetype(put.size())));
            text.replace(size_t(at), size_t(count), put);
            expectSame(store, text, random, "edited, round " + std::to_string(round));
        }
        // Removing everything must leave the single empty row that rowStartsOf gives for empty
        // text.
        store.replace(0, store.size(), {});
        text.clear();
        expectSame(store, text, random, "all removed");
    }
}

TEST(ByteStore, LineLengthsAroundARowGiveTheirRows) {
    struct Case {
        std::string text;
        qint64 rows;
    };
    const std::string full(256, 'a');
    // The cases assume rows of 256 bytes: full plus a break is 2 rows, the break staying on the
    // full row; abc, a break and 600 q give rows at 0, 4, 260 and 516.
    const Case cases[] = {
        {"", 1},
        {"\n", 2},
        {full, 1},
        {full + "b", 2},
        {full + "\n", 2},
        {full + full + "\nx", 3},
        {"abc\n" + std::string(600, 'q'), 4},
        {"\n\n" + full + "\n\n" + full + full + "\n", 7},
    };
    for (const Case& c : cases) {
        ByteStore store;
        for (char byte : c.text) store.append(byte);
        EXPECT_EQ(store.rowCount(), c.rows) << c.text.size();
        // Every row's start, and the row of every position, the slow way.
        const std::vector<qint64> starts = rowStartsOf(c.text);
        for (size_t row = 0; row < starts.size(); ++row) {
            EXPECT_EQ(store.rowStart(qint64(row)), starts[row]) << c.text.size() << ", row " << row;
            // The last row runs to size() inclusive, so the text's end position is checked too.
            const qint64 end = row + 1 < starts.size() ? starts[row + 1] : store.size() + 1;
            for (qint64 at = starts[row]; at < end; ++at) {
                // A row's first position is checked only when the row opens the text or follows a
                // break; the first position of a wrapped row is skipped.
                if (at > starts[row] || row == 0 || c.text[size_t(at - 1)] == '\n') {
                    EXPECT_EQ(store.rowOf(at), qint64(row)) << c.text.size() << ", at " << at;
                }
            }
        }
    }
}

TEST(ByteStore, HoldsAtMostTwoBytesPerCharacter) {
    struct Case {
        const char* stream;
        int breakEvery;
    };
    for (const Case& c :
         {Case{"lines", 80}, Case{"line breaks only", 1}, Case{"no line ends", 0}}) {
        std::mt19937 random(3);
        ByteStore store;
        for (char byte : randomBytes(random, 1 << 20, c.breakEvery)) store.append(byte);
        // For one MiB in each break pattern, the storage held must lie between size and twice
        // size.
        EXPECT_LE(store.heldBytes(), 2 * store.size()) << c.stream;
        EXPECT_GE(store.heldBytes(), store.size()) << c.stream;
        // Edits all over leave no crumbs.
        for (int i = 0; i < 2000; ++i)
            store.replace(qint64(random() % store.size()), 1 + random() % 3, "z");
        // The 2000 edits each replace 1 to 3 bytes with one z, so the text shrinks while the bound
        // must still hold.
        EXPECT_LE(store.heldBytes(), 2 * store.size()) << c.stream << ", edited";
    }
}

} // namespace
