/*
 * Undo is a deque so forgetOldest() can drop the oldest edits from its front, and redo is a stack.
 * kept_ sums the removed and inserted bytes that both hold. undo() and redo() only move edits
 * between the two, so kept_ is checked against limit_ only in done().
 */
#include "edit_history.h"

void EditHistory::done(Edit edit, bool typed) {
    for (const Edit& undone : redo_) kept_ -= sizeOf(undone);
    redo_.clear();
    // Typing 'a' at 4 and then 'b' at 5 makes one edit inserting "ab" at 4, since 4 + 1 == 5. The
    // new byte still adds to kept_.
    const bool joins = typed && lastTyped_ && !undo_.empty() && edit.removed.isEmpty() &&
                       undo_.back().at + undo_.back().inserted.size() == edit.at;
    lastTyped_ = typed;
    kept_ += sizeOf(edit);
    if (joins)
        undo_.back().inserted += edit.inserted;
    else
        undo_.push_back(std::move(edit));
    forgetOldest();
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    kept_ = 0;
    lastTyped_ = false;
}

EditHistory::Edit EditHistory::undo() {
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(edit);
    lastTyped_ = false;
    return edit;
}

EditHistory::Edit EditHistory::redo() {
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(edit);
    lastTyped_ = false;
    return edit;
}

void EditHistory::forgetOldest() {
    while (kept_ > limit_ && !undo_.empty()) {
        kept_ -= sizeOf(undo_.front());
        undo_.pop_front();
    }
}
