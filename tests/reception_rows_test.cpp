// The rows of the reception's views over more rows than one block holds:
// each position finds its row and each row its bytes.
#include "text_boxes/reception_rows.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceptionRows, EveryPositionFindsItsRowAcrossBlocks) {
    struct Case {
        const char* rows;
        QByteArray bytes;
        qint64 rowLength, rowBytes; // the bytes each row holds
    };
    const Case cases[] = {
        {"lines of text", QByteArray("ab\n").repeated(300000), ByteStore::rowLength, 3},
        {"rows of 16 bytes, line breaks among them", QByteArray("ab\n\r").repeated(800000), 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        ByteStore store;
        store.replace(0, 0, c.bytes);
        ReceptionMarks marks;
        ReceptionRows rows(store, marks, c.rowLength);
        rows.layOut();
        ASSERT_EQ(rows.count(), c.bytes.size() / c.rowBytes);
        ASSERT_GT(rows.count(), 3 * 65536);
        for (qint64 position = 0; position < c.bytes.size(); position += 997) {
            const qint64 row = rows.rowOf(position);
            ASSERT_EQ(row, position / c.rowBytes) << position;
            const ReceptionRows::Row shown = rows.row(row);
            EXPECT_FALSE(shown.sent);
            EXPECT_EQ(shown.from, row * c.rowBytes);
            EXPECT_EQ(shown.to, (row + 1) * c.rowBytes);
            EXPECT_EQ(rows.positionOf(row), row * c.rowBytes);
        }
        EXPECT_EQ(rows.rowOf(c.bytes.size()), rows.count() - 1) << "the end, on the last row";
    }
}

} // namespace
