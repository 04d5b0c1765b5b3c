// A text box of bytes that stays small and quick however long the text
// grows: the reception area and the sending area are both one.
//
// Why not a QTextDocument: a document keeps 7 to 13 bytes per character and
// lays out whole lines, so a long line costs seconds on every change (a
// megabyte pasted), and a line that never ends had to be cut into blocks,
// whose cuts leaked into edits and copies. Here the text is a ByteStore, one
// byte per character (its Windows-1252 code), and the view lays out only the
// rows on screen, as terminals and hex editors do. A line longer than a
// display row (256 characters) shows as several rows; rows exist on screen
// only, never in the text. Rows do not wrap at the box's width: the view
// scrolls sideways to the caret.
//
// Every character is one of the 256 bytes: text typed or pasted is held as
// its bytes (bytesOfTypedText), "?" for a character that has none, and shown
// as held at once. Control codes show as their symbols (shownCharacterOfByte),
// and the text read from the box in any way (toPlainText(), the plainText
// property, accessibility, copy, drag) is the shown text, every byte held
// included.
//
// Undo only where a box asks for it (setUndoable): a history keeps copies of
// deleted text beyond the text itself, and in the reception area would have
// to step around received bytes; that one has none (Ctrl+Z does nothing, the
// menu has no such entry).
#pragma once

#include "byte_store.h"
#include "edit_history.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QTextLayout>
#include <functional>
#include <optional>

class QMenu;

class ByteTextBox : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText USER true)

  public:
    ByteTextBox(const QString& text, QWidget* parent);

    QString toPlainText() const;
    // Replaces the whole text by the bytes `text` shows; the caret goes to
    // its start.
    void setPlainText(const QString& text);
    // The same with the bytes themselves.
    void setBytes(QByteArrayView bytes);
    // Whether the text changed since it was last set.
    bool isModified() const { return modified_; }
    const ByteStore& store() const { return store_; }
    // How much of the text the last showing took in.
    qint64 shownSize() const { return shownSize_; }

    qint64 caretPosition() const { return caret_; }
    qint64 anchorPosition() const { return anchor_; }
    // Selects from `anchor` to `caret` (the same for no selection).
    void select(qint64 anchor, qint64 caret);
    void selectAll();
    QString selectedText() const;
    // The text from `from` to `to`, as read from the box.
    QString textBetween(qint64 from, qint64 to) const;
    void copy() const;
    void cut();
    void paste();
    // Adds the window's own entries at the end of the context menu, after
    // Qt's; none without it.
    void setMenuEntries(std::function<void(QMenu&)> addEntries);
    // The context menu: Qt's own entries in the application's language.
    QMenu* createContextMenu();
    // The window's own entries after a separator; none without them.
    void addWindowEntries(QMenu& menu) const;
    // Shows `menu` at `at` until the user leaves it.
    static void popUp(QMenu* menu, QPoint at);
    // Ctrl+Z and Ctrl+Shift+Z, and the menu's first entries, take back the
    // user's edits and make them again; setting the text forgets them.
    void setUndoable();
    void undo();
    void redo();

    // Where a position lies on screen, in viewport coordinates (the top of
    // its row), and the position at a viewport point.
    QPoint pointOf(qint64 position) const;
    qint64 positionAt(QPoint point) const;

  signals:
    // The user's edit, or the whole text set; not the reception's appends.
    void textChanged();

  protected:
    // The bytes a text typed, pasted or dropped stands for: those whose shown
    // or Windows-1252 characters it holds.
    virtual QByteArray bytesOfTypedText(const QString& text) const;
    // Adds a byte after the end without showing it yet.
    void appendUnshown(char byte);
    // The whole text is on screen from now on.
    void takeInText();
    // Paints again what the bytes appended from `from` on bring into view:
    // the last row from where they start, and the rows they add. A row
    // growing beyond the view's right edge paints nothing, but widens the
    // horizontal range.
    void updateAppended(qint64 from);

    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Text dropped goes in where it falls; only on a box whose viewport
    // accepts drops.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Replaces the selection by `text` typed (a key's) or pasted by the user.
    void typeText(const QString& text, bool typed = false);
    // Replaces `count` bytes from `at`; the caret goes after them.
    void edit(qint64 at, qint64 count, const QByteArray& bytes);
    void removeSelection();
    // Onto `row` when given: at the end of a full row, which is also the
    // next row's start, the caret stays on that row, as a text editor's does.
    void moveCaret(qint64 position, bool keepAnchor, qint64 row = -1);
    // The row the caret shows on, and its place there.
    qint64 caretRow() const;
    QPoint caretPoint() const;
    QPoint pointOn(qint64 row, qint64 position) const;
    // The row at a viewport point.
    qint64 rowAtPoint(QPoint point) const;
    bool moveByKey(QKeyEvent* event);
    // The rows that fit in the viewport.
    int rowsInView() const;
    // The row starting at `start`, laid out; valid until the next call.
    const QTextLayout& rowLayout(qint64 start) const;
    // The caret's x within its row.
    qreal caretX() const;
    void updateScrollBars();
    // Makes the horizontal range reach a row `width` wide.
    void widenTo(int width);
    void ensureCaretVisible();
    bool hasSelection() const { return anchor_ != caret_; }
    void startDrag();

    ByteStore store_;
    qint64 caret_ = 0;
    qint64 anchor_ = 0;
    // The caret is at the end of the row before the one its position starts.
    bool caretAtRowEnd_ = false;
    bool modified_ = false;
    qint64 shownSize_ = 0;
    qint64 shownRows_ = 1; // the vertical range's
    // The widest row shown since the text was set: the horizontal range.
    int widestRow_ = 0;
    // Where the caret goes on moving up and down, kept across short rows.
    qreal goalX_ = -1;
    // A press inside the selection: a drag, or a click once released.
    bool pressedInSelection_ = false;
    bool selecting_ = false;
    QPoint pressPoint_;
    std::function<void(QMenu&)> addMenuEntries_;
    std::optional<EditHistory> history_;
    // The rows laid out last, by their bytes: a row is laid out again only
    // when its bytes change, and a paint lays out only the rows it brings.
    mutable QCache<QByteArray, QTextLayout> layouts_;
};
