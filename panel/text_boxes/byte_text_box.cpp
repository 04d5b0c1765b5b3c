/*
 * The widget side of the byte text: it keeps the caret, anchor and mouse state, turns keys, mouse,
 * input method, clipboard and drops into select, moveCaret or typeText calls, and paints only the
 * rows in view. A user's edit runs typeText, then the history, then edit, which replaces bytes in
 * the store, takes in the new size and rows for the scroll ranges, moves the caret into view and
 * emits textChanged. Appended reception bytes take another path: appendUnshown adds them silently,
 * and takeInText and updateAppended later bring them on screen. Row layouts are built lazily by
 * rowLayout and cached by their bytes.
 */
#include "byte_text_box.h"

#include "box_rows.h"
#include "byte_text_accessible.h"
#include "eight_bit_text.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Space around the text, as in Qt's text boxes.
constexpr int margin = 4;

// Scroll bar values are ints: a negative value becomes 0 (a text of 10 rows in a 30-row view gives
// a vertical range of 0..0) and a huge count pins to INT_MAX.
int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}

} // namespace

ByteTextBox::ByteTextBox(const QString& text, QWidget* parent) : QAbstractScrollArea(parent) {
    steadyScrollBars(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The static's initializer runs only once, so the factory is installed for the first box made
    // and never again; the comma operator yields the bool.
    static const bool accessible = (QAccessible::installFactory(byteTextAccessible), true);
    Q_UNUSED(accessible);
    // This resets every piece of state and emits textChanged, which nothing can be connected to
    // yet inside the constructor.
    setPlainText(text);
}

QString ByteTextBox::toPlainText() const {
    return textBetween(0, store_.size());
}

void ByteTextBox::setPlainText(const QString& text) {
    setBytes(bytesOfShownText(text));
}

void ByteTextBox::setBytes(QByteArrayView bytes) {
    store_.clear();
    // Clearing and then inserting at 0 fills the empty store with the new bytes.
    store_.replace(0, 0, bytes);
    caret_ = anchor_ = 0;
    caretAtRowEnd_ = false;
    modified_ = false;
    // The old edits' positions would not fit the new text.
    if (history_) history_->clear();
    // Resetting the width lets the horizontal range shrink to the rows of the new text as they get
    // painted.
    widestRow_ = 0;
    goalX_ = -1;
    // The ranges are set for the new text before the scroll values go back to 0.
    takeInText();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit textChanged();
}

void ByteTextBox::appendUnshown(char byte) {
    // No row count, scroll range, repaint or signal follows, so shownSize() lags size() until
    // takeInText.
    store_.append(byte);
    modified_ = true;
}

void ByteTextBox::takeInText() {
    shownSize_ = store_.size();
    shownRows_ = store_.rowCount();
    updateScrollBars();
}

QString ByteTextBox::textBetween(qint64 from, qint64 to) const {
    return shownText(store_.bytes(from, to - from));
}

QString ByteTextBox::selectedText() const {
    return textBetween(std::min(anchor_, caret_), std::max(anchor_, caret_));
}

void ByteTextBox::select(qint64 anchor, qint64 caret) {
    // The anchor is clamped here and the caret in moveCaret; for example, select(-3, 10) on 5
    // bytes selects 0..5.
    anchor_ = std::clamp<qint64>(anchor, 0, store_.size());
    moveCaret(caret, true);
}

void ByteTextBox::selectAll() {
    select(0, store_.size());
}

void ByteTextBox::copy() const {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void ByteTextBox::cut() {
    // With no selection both steps do nothing.
    copy();
    removeSelection();
}

void ByteTextBox::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) typeText(text);
}

void ByteTextBox::removeSelection() {
    if (hasSelection()) typeText(QString());
}

QByteArray ByteTextBox::bytesOfTypedText(const QString& text) const {
    return bytesOfShownText(text);
}

void ByteTextBox::typeText(const QString& text, bool typed) {
    const QByteArray bytes = bytesOfTypedText(text);
    // The replaced range is the selection, which is empty when nothing is selected, so the text is
    // then inserted at the caret.
    const qint64 from = std::min(anchor_, caret_);
    const qint64 count = std::max(anchor_, caret_) - from;
    // The removed bytes are copied before edit overwrites them, so the history can put them back.
    if (history_) history_->done({from, store_.bytes(from, count), bytes}, typed);
    edit(from, count, bytes);
}

void ByteTextBox::edit(qint64 at, qint64 count, const QByteArray& bytes) {
    // The store changes first, and takeInText follows before moveCaret, so that the row count and
    // scroll ranges match the new text when the caret is scrolled into view.
    store_.replace(at, count, bytes);
    modified_ = true;
    takeInText();
    goalX_ = -1;
    // For example, replacing 2 bytes at 10 by "abc" leaves both caret and anchor at 13.
    moveCaret(at + bytes.size(), false);
    emit textChanged();
}

void ByteTextBox::setUndoable() {
    // Enough for a few pastes of a megabyte, small beside the text's own bound.
    history_.emplace(16 << 20);
}

// edit() does not go through the history, so an undo or redo is not recorded as a new edit.
void ByteTextBox::undo() {
    if (!history_ || !history_->canUndo()) return;
    const EditHistory::Edit done = history_->undo();
    // The edit put `inserted` at `at`, so undoing replaces those bytes by `removed`: typing "xy"
    // over "abc" at 5 undoes as 2 bytes at 5 replaced by "abc"; redo does the reverse.
    edit(done.at, done.inserted.size(), done.removed);
}

void ByteTextBox::redo() {
    if (!history_ || !history_->canRedo()) return;
    const EditHistory::Edit undone = history_->redo();
    edit(undone.at, undone.removed.size(), undone.inserted);
}

void ByteTextBox::moveCaret(qint64 position, bool keepAnchor, qint64 row) {
    caret_ = std::clamp<qint64>(position, 0, store_.size());
    // A position at the end of a full row is also the next row's start, and rowOf reports it as
    // the next row. For example, on a 600-character line, End on row 0 gives 256, rowOf(256) is 1,
    // so caretAtRowEnd_ is set and caretRow() stays 0. Without a row the caret shows at the next
    // row's start.
    caretAtRowEnd_ = row >= 0 && store_.rowOf(caret_) == row + 1;
    if (!keepAnchor) anchor_ = caret_;
    ensureCaretVisible();
    viewport()->update();
}

qint64 ByteTextBox::caretRow() const {
    return store_.rowOf(caret_) - (caretAtRowEnd_ ? 1 : 0);
}

int ByteTextBox::rowsInView() const {
    // At least one row, even when the viewport is shorter than a row.
    return std::max(1, (viewport()->height() - margin) / fontMetrics().height());
}

const QTextLayout& ByteTextBox::rowLayout(qint64 start) const {
    const QByteArray bytes = store_.rowAt(start);
    // The key is the row's bytes, so equal rows share one layout and a changed row misses the
    // cache.
    if (const QTextLayout* laid = layouts_.object(bytes)) return *laid;
    auto* layout = layOutRow(shownText(bytes), font());
    // The cache owns the layout and may delete it on a later insert, which is why the reference
    // lasts only until the next call.
    layouts_.insert(bytes, layout);
    return *layout;
}

qreal ByteTextBox::caretX() const {
    const qint64 start = store_.rowStart(caretRow());
    // caretRow() rather than rowOf, so a caret at the end of a full row gets that row's end x.
    return rowLayout(start).lineAt(0).cursorToX(int(caret_ - start));
}

QPoint ByteTextBox::pointOf(qint64 position) const {
    return pointOn(store_.rowOf(position), position);
}

QPoint ByteTextBox::caretPoint() const {
    return pointOn(caretRow(), caret_);
}

QPoint ByteTextBox::pointOn(qint64 row, qint64 position) const {
    const qint64 start = store_.rowStart(row);
    const qreal x = rowLayout(start).lineAt(0).cursorToX(int(position - start));
    // y counts rows from the first one in view; for example, with a pitch of 16, row 12 and row 10
    // at the top, y = 4 + 32 = 36.
    return {margin - horizontalScrollBar()->value() + qRound(x),
            margin + int(row - verticalScrollBar()->value()) * fontMetrics().height()};
}

qint64 ByteTextBox::rowAtPoint(QPoint point) const {
    const int pitch = fontMetrics().height();
    // Integer division would truncate a small negative offset to row 0 in view; -1 instead makes a
    // drag above the text reach the row above, which ensureCaretVisible then scrolls in.
    const int rowsDown = point.y() < margin ? -1 : (point.y() - margin) / pitch;
    return std::clamp<qint64>(verticalScrollBar()->value() + rowsDown, 0, store_.rowCount() - 1);
}

qint64 ByteTextBox::positionAt(QPoint point) const {
    const qint64 start = store_.rowStart(rowAtPoint(point));
    const qreal x = point.x() - margin + horizontalScrollBar()->value();
    return start + rowLayout(start).lineAt(0).xToCursor(x);
}

void ByteTextBox::updateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    // The vertical value is the top row in view, so 100 rows with 30 in view give a range of
    // 0..70; the horizontal range is in pixels.
    vertical->setRange(0, clampToInt(shownRows_ - rowsInView()));
    vertical->setPageStep(rowsInView());
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setRange(0, std::max(0, widestRow_ + 2 * margin - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

void ByteTextBox::widenTo(int width) {
    // The range only grows, until setBytes resets it.
    if (width <= widestRow_) return;
    widestRow_ = width;
    updateScrollBars();
}

void ByteTextBox::ensureCaretVisible() {
    const qint64 row = caretRow();
    QScrollBar* vertical = verticalScrollBar();
    // The view scrolls as little as possible: with 30 rows in view and the top at 0, caret row 45
    // sets the top to 16, showing rows 16..45.
    if (row < vertical->value())
        vertical->setValue(clampToInt(row));
    else if (row >= vertical->value() + rowsInView())
        vertical->setValue(clampToInt(row - rowsInView() + 1));
    const int x = qRound(caretX());
    // The range must reach x first, or the setValue calls below would be clamped short of the
    // caret.
    widenTo(x);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width() - 2 * margin;
    // A caret gone off the left shows what lies before it too, as a line
    // edit's does: at a row's start, the whole start.
    if (x < horizontal->value())
        horizontal->setValue(std::max(0, x - width / 2));
    else if (x > horizontal->value() + width)
        horizontal->setValue(x - width);
}

void ByteTextBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().text().color());
    const int pitch = fontMetrics().height();
    const int width = viewport()->width();
    // A row's glyphs may reach into the rows beside it (the symbols' boxes
    // are taller than the text's font): the rows beside a region paint in it.
    const int bottom = std::min(viewport()->height(), event->rect().bottom() + 1 + pitch);
    const QPointF left(margin - horizontalScrollBar()->value(), 0);
    const qint64 from = std::min(anchor_, caret_);
    const qint64 to = std::max(anchor_, caret_);
    // The caret is drawn only while the box has focus.
    const qint64 shownCaretRow = hasFocus() ? caretRow() : -1;
    int widest = widestRow_;
    qint64 row = verticalScrollBar()->value();
    // nextRow returns -1 after the last row, which ends the loop at the text's end.
    for (qint64 start = store_.rowStart(row), y = margin; start >= 0 && y < bottom;
         start = store_.nextRow(start), ++row, y += pitch) {
        // A row is skipped when the band of its own height plus one row above and one below misses
        // the region to paint.
        if (!event->region().intersects(QRect(0, int(y) - pitch, width, 3 * pitch))) continue;
        const QTextLayout& layout = rowLayout(start);
        const qint64 end = start + layout.text().size();
        QList<QTextLayout::FormatRange> selection;
        // For example, a selection of 250..300 on a row starting at 256 gives a range starting at
        // 0 with length 44.
        if (from < end && to > start) {
            QTextLayout::FormatRange range;
            range.start = int(std::max(from, start) - start);
            range.length = int(std::min(to, end) - std::max(from, start));
            range.format.setBackground(palette().highlight());
            range.format.setForeground(palette().highlightedText());
            selection.append(range);
        }
        const QPointF at = left + QPointF(0, qreal(y));
        layout.draw(&painter, at, selection);
        if (row == shownCaretRow) layout.drawCursor(&painter, at, int(caret_ - start));
        widest = std::max(widest, qCeil(layout.lineAt(0).naturalTextWidth()));
    }
    if (widest > widestRow_) {
        widestRow_ = widest;
        // The new ranges are set after the paint returns, not while it is running.
        QMetaObject::invokeMethod(this, &ByteTextBox::updateScrollBars, Qt::QueuedConnection);
    }
}

void ByteTextBox::updateAppended(qint64 from) {
    // The row where the appended bytes begin, which may already hold earlier characters.
    const qint64 row = store_.rowOf(from);
    const qint64 start = store_.rowStart(row);
    const QTextLine line = rowLayout(start).lineAt(0);
    widenTo(qCeil(line.naturalTextWidth()));
    const int pitch = fontMetrics().height();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const qint64 rowTop = margin + (row - verticalScrollBar()->value()) * qint64(pitch);
    if (rowTop - pitch >= height) return; // below the view, scrolled back
    // The top is clamped so that a row far above the view still fits an int.
    const int top = int(std::max<qint64>(rowTop, -2 * pitch));
    // Glyphs reach about a row's height beside their own place: into the
    // rows above and below, and over the characters shown before.
    const qint64 left =
        margin - horizontalScrollBar()->value() + qFloor(line.cursorToX(int(from - start))) - pitch;
    // Repainting starts a pitch to the left of where the new bytes begin and skips the span when
    // that lies beyond the right edge.
    if (left < width)
        viewport()->update(int(std::max<qint64>(0, left)), top - pitch, width, 3 * pitch);
    // When rows follow this one (as last taken in), everything from its top down is repainted.
    if (row + 1 < shownRows_) viewport()->update(0, top, width, height);
}

void ByteTextBox::scrollContentsBy(int dx, int dy) {
    scrollRows(viewport(), dx, dy, fontMetrics().height(), margin);
}

void ByteTextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The rows in view and those a scroll of a page brings.
    layouts_.setMaxCost(2 * rowsInView() + 2);
    updateScrollBars();
}

void ByteTextBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The cache is keyed by bytes only, so layouts made with the old font would otherwise be
    // reused.
    if (event->type() == QEvent::FontChange) layouts_.clear();
}

bool ByteTextBox::moveByKey(QKeyEvent* event) {
    enum Step { Character, Row, Page, RowEnd, TextEnd };
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Step step;
        int direction;
    };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Character, 1},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Character, -1},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Row, 1},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Row, -1},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Page, 1},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Page, -1},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, RowEnd, 1},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, RowEnd, -1},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, TextEnd, 1},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, TextEnd, -1},
    };
    for (const Move& move : moves) {
        // A Select key matches the same step as its Move key, but keeps the anchor.
        const bool selecting = event->matches(move.select);
        if (!selecting && !event->matches(move.move)) continue;
        const qint64 row = caretRow();
        qint64 target = 0;
        switch (move.step) {
        case Character:
            target = caret_ + move.direction;
            break;
        case Row:
        case Page: {
            // Up and down keep to the column the caret came from.
            if (goalX_ < 0) goalX_ = caretX();
            // Page moves the caret and the view by the same number of rows, so the caret keeps its
            // place on screen.
            const qint64 rows = move.step == Row ? 1 : rowsInView();
            const qint64 toRow =
                std::clamp<qint64>(row + move.direction * rows, 0, store_.rowCount() - 1);
            const qint64 start = store_.rowStart(toRow);
            target = start + rowLayout(start).lineAt(0).xToCursor(goalX_);
            if (move.step == Page)
                verticalScrollBar()->setValue(
                    clampToInt(verticalScrollBar()->value() + move.direction * rows));
            const qreal goal = goalX_;
            // Passing toRow keeps the caret on that row when the goal x lands at the end of a full
            // row.
            moveCaret(target, selecting, toRow);
            goalX_ = goal;
            return true;
        }
        case RowEnd: {
            const qint64 start = store_.rowStart(row);
            goalX_ = -1;
            // The end excludes the line break; on a 600-character line, End on row 1 (256..511)
            // gives 512, which shows at the end of row 1 because the row is passed.
            moveCaret(move.direction < 0 ? start : start + store_.rowAt(start).size(), selecting,
                      row);
            return true;
        }
        case TextEnd:
            target = move.direction < 0 ? 0 : store_.size();
            break;
        }
        goalX_ = -1;
        // A character step crossing a row boundary passes no row, so the caret shows at the next
        // row's start; moveCaret clamps it at the text's ends.
        moveCaret(target, selecting);
        return true;
    }
    return false;
}

void ByteTextBox::keyPressEvent(QKeyEvent* event) {
    if (moveByKey(event)) return;
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Delete)) {
        // With no selection, moving the anchor one character back or forward makes a one-character
        // selection. The clamp empties it at the text's ends: Backspace at 0 gives an anchor of
        // -1, clamped to 0, and nothing is deleted.
        if (!hasSelection()) anchor_ = caret_ + (event->key() == Qt::Key_Backspace ? -1 : 1);
        anchor_ = std::clamp<qint64>(anchor_, 0, store_.size());
        if (hasSelection()) typeText(QString());
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
               event->text() == u"\n") { // the last: a line feed key
        typeText(QStringLiteral("\n"));
    } else if (const char32_t typed = event->text().toUcs4().value(0);
               QChar::isPrint(typed) || typed == u'\t') {
        // Marked as typed, unlike pastes and Enter.
        typeText(event->text(), true);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ByteTextBox::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text goes in; text still being composed is not shown.
    if (!event->commitString().isEmpty()) typeText(event->commitString());
    event->accept();
}

QVariant ByteTextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle)
        return QRect(viewport()->mapTo(this, caretPoint()), QSize(1, fontMetrics().height()));
    if (query == Qt::ImEnabled) return true;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void ByteTextBox::mousePressEvent(QMouseEvent* event) {
    const qint64 at = positionAt(event->position().toPoint());
    // The middle button pastes the text selected last, as X's text boxes do.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        const QString selected = clipboard->text(QClipboard::Selection);
        if (selected.isEmpty()) return;
        goalX_ = -1;
        moveCaret(at, false);
        typeText(selected);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const bool extending = event->modifiers() & Qt::ShiftModifier;
    // A plain press inside the selection is deferred: moving far enough starts a drag, and
    // releasing places the caret.
    if (hasSelection() && !extending && at >= std::min(anchor_, caret_) &&
        at < std::max(anchor_, caret_)) {
        pressedInSelection_ = true;
        pressPoint_ = event->position().toPoint();
        return;
    }
    selecting_ = true;
    goalX_ = -1;
    // The row keeps a click past the end of a full row on that row.
    moveCaret(at, extending, rowAtPoint(event->position().toPoint()));
}

void ByteTextBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (pressedInSelection_) {
        // Below the platform's drag distance the press is still a click.
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
        pressedInSelection_ = false;
        startDrag();
    } else if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        moveCaret(positionAt(point), true, rowAtPoint(point));
    }
}

void ByteTextBox::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedInSelection_) {
        pressedInSelection_ = false;
        moveCaret(positionAt(event->position().toPoint()), false);
    }
    // Only a selection made with the mouse goes to the X selection clipboard.
    if (std::exchange(selecting_, false) && hasSelection() &&
        QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void ByteTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The word under the pointer, within its row.
    const qint64 at = positionAt(event->position().toPoint());
    const qint64 start = store_.rowStart(store_.rowOf(at));
    const QString row = shownText(store_.rowAt(start));
    const auto inWord = [&row](qint64 i) {
        return i >= 0 && i < row.size() && row.at(i).isLetterOrNumber();
    };
    qint64 from = at - start;
    // For example, clicking at offset 4 of the row "ab cd" widens 4..4 to 3..5 and selects "cd".
    qint64 to = from;
    while (inWord(from - 1)) --from;
    while (inWord(to)) ++to;
    select(start + from, start + to);
}

void ByteTextBox::startDrag() {
    auto* drag = new QDrag(this);
    auto* dragged = new QMimeData;
    dragged->setText(selectedText());
    drag->setMimeData(dragged);
    // Only copies are offered, so the source text never moves.
    drag->exec(Qt::CopyAction);
}

void ByteTextBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void ByteTextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return;
    // The caret shows where the text will go.
    goalX_ = -1;
    moveCaret(positionAt(event->position().toPoint()), false);
    event->acceptProposedAction();
}

void ByteTextBox::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) return;
    // The caret lands on the drop point with no selection, so the dropped text is inserted there.
    moveCaret(positionAt(event->position().toPoint()), false);
    typeText(event->mimeData()->text());
    // A copy, even of the box's own text: the source keeps its text.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ByteTextBox::setMenuEntries(std::function<void(QMenu&)> addEntries) {
    addMenuEntries_ = std::move(addEntries);
}

QMenu* ByteTextBox::createContextMenu() {
    auto* menu = new QMenu(this);
    // Each entry is disabled when it has nothing to act on; Undo and Redo appear only on a box
    // with a history.
    const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
    const auto entry = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                    auto run) {
        menu->addAction(qtMenuText(text, key), this, run)->setEnabled(enabled);
    };
    if (history_) {
        entry("&Undo", QKeySequence::Undo, history_->canUndo(), &ByteTextBox::undo);
        entry("&Redo", QKeySequence::Redo, history_->canRedo(), &ByteTextBox::redo);
        menu->addSeparator();
    }
    entry("Cu&t", QKeySequence::Cut, hasSelection(), &ByteTextBox::cut);
    entry("&Copy", QKeySequence::Copy, hasSelection(), &ByteTextBox::copy);
    entry("&Paste", QKeySequence::Paste, canPaste, &ByteTextBox::paste);
    entry("Delete", QKeySequence::UnknownKey, hasSelection(), &ByteTextBox::removeSelection);
    menu->addSeparator();
    entry("Select All", QKeySequence::SelectAll, store_.size() > 0, &ByteTextBox::selectAll);
    addWindowEntries(*menu);
    return menu;
}

void ByteTextBox::addWindowEntries(QMenu& menu) const {
    if (!addMenuEntries_) return;
    menu.addSeparator();
    addMenuEntries_(menu);
}

void ByteTextBox::popUp(QMenu* menu, QPoint at) {
    // The menu is deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void ByteTextBox::contextMenuEvent(QContextMenuEvent* event) {
    popUp(createContextMenu(), event->globalPos());
}

bool ByteTextBox::focusNextPrevChild(bool) {
    return false; // Tab types a tab, as in Qt's text boxes
}

void ByteTextBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repainting shows or hides the caret, which paintEvent draws only while the box has focus.
    viewport()->update();
}

void ByteTextBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
