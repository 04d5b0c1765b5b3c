// The user's edits of a byte text box, for undo and redo: each the bytes it
// removed and inserted at a place. Bounded: past the byte limit the oldest
// edits are forgotten, so that a few large pastes do not keep copies of
// megabytes forever.
#pragma once

#include <QByteArray>
#include <deque>
#include <vector>

class EditHistory {
  public:
    struct Edit {
        qint64 at;
        QByteArray removed;
        QByteArray inserted;
    };

    explicit EditHistory(qint64 limitBytes) : limit_(limitBytes) {}

    // An edit the user made; what redo held is gone. A character typed just
    // after the one typed before joins its edit: undo takes back a typed run.
    void done(Edit edit, bool typed);
    void clear();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The edit to take back (its inserted bytes replaced by the removed
    // ones), which redo then does again; and the other way round.
    Edit undo();
    Edit redo();

  private:
    static qint64 sizeOf(const Edit& edit) { return edit.removed.size() + edit.inserted.size(); }
    void forgetOldest();

    qint64 limit_;
    qint64 kept_ = 0;
    bool lastTyped_ = false;
    std::deque<Edit> undo_;
    std::vector<Edit> redo_;
};
