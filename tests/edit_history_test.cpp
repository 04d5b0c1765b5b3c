/*
 * Checks EditHistory: successive typed insertions join into one undo step and other edits stay
 * alone; undone edits can be redone until a new edit; the oldest edits are dropped once the stored
 * bytes pass the limit. An Edit is given as a position, the removed bytes and the inserted bytes.
 */
#include "text_boxes/edit_history.h"

#include <gtest/gtest.h>

namespace {

using Edit = EditHistory::Edit;

// The inserted bytes of each edit undo gives, newest first.
std::vector<QByteArray> undoAll(EditHistory& history) {
    std::vector<QByteArray> undone;
    while (history.canUndo()) undone.push_back(history.undo().inserted);
    return undone;
}

TEST(EditHistory, TypedRunsJoinOtherEditsStandAlone) {
    struct Case {
        const char* name;
        std::vector<std::pair<Edit, bool>> edits; // and whether typed
        std::vector<QByteArray> undone;
    };
    // "b" at 5 does not follow "a", which ends at 1, and typing over "x" removes bytes, so neither
    // joins the run; a paste also splits typing into separate steps.
    const Case cases[] = {
        {"a typed run",
         {{{0, "", "a"}, true}, {{1, "", "b"}, true}, {{2, "", "c"}, true}},
         {"abc"}},
        {"typed elsewhere", {{{0, "", "a"}, true}, {{5, "", "b"}, true}}, {"b", "a"}},
        {"typed over a selection", {{{0, "", "a"}, true}, {{1, "x", "b"}, true}}, {"b", "a"}},
        {"a paste between",
         {{{0, "", "a"}, true}, {{1, "", "PASTE"}, false}, {{6, "", "b"}, true}},
         {"b", "PASTE", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of one mebibyte keeps every edit here.
        EditHistory history(1 << 20);
        for (const auto& [edit, typed] : c.edits) history.done(edit, typed);
        EXPECT_EQ(undoAll(history), c.undone);
    }
}

TEST(EditHistory, UndoneEditsComeBackUntilANewEdit) {
    EditHistory history(1 << 20);
    history.done({0, "", "one"}, false);
    history.done({3, "", "two"}, false);
    EXPECT_EQ(history.undo().inserted, "two");
    EXPECT_TRUE(history.canRedo());
    const Edit again = history.redo();
    EXPECT_EQ(again.at, 3);
    EXPECT_EQ(again.inserted, "two");
    EXPECT_EQ(history.undo().inserted, "two");
    // After an undo, a new edit at the same place clears the redo list.
    history.done({3, "", "new"}, false);
    EXPECT_FALSE(history.canRedo()) << "a new edit drops what was undone";
    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"new", "one"}));
    history.done({0, "", "x"}, false);
    history.clear();
    EXPECT_FALSE(history.canUndo());
}

TEST(EditHistory, PastTheLimitTheOldestEditsAreForgotten) {
    EditHistory history(10);
    history.done({0, "", "1234"}, false);
    history.done({4, "", "5678"}, false);
    // The total is 4 + 4 + 4 = 12 bytes, which is over 10, so "1234" is forgotten and 8 bytes
    // remain.
    history.done({2, "34", "ab"}, false); // 4 bytes kept: removed and inserted
    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"ab", "5678"}));
    // An edit of 11 bytes exceeds the limit by itself; afterwards nothing at all is left to undo.
    history.done({0, "", QByteArray(11, 'x')}, false);
    EXPECT_FALSE(history.canUndo()) << "an edit larger than the limit is not kept";
}

} // namespace
