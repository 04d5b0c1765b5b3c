/*
 * Shows the reception area's bytes as rows in a read-only scroll area over the box. setModes picks
 * the row length (16 bytes in hex, the store's row length otherwise) and lays out ReceptionRows;
 * takeIn extends the rows as bytes arrive. paintEvent draws only the rows in the viewport, caching
 * each row's QTextLayout by its text. Each row's text is a leader (stamp, sent sign, offset, as
 * the modes ask) and then its bytes. Caret and anchor are row indexes; the selection is the rows
 * between them, and copy and writeShown give rowText exactly as painted.
 */
#include "reception_view.h"

#include "box_rows.h"
#include "eight_bit_text.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <climits>

namespace {

constexpr int margin = 4; // as the box's
constexpr qint64 hexRowLength = 16;
// What the window sent: amber on the black ground, behind this sign.
const QColor sentColour(255, 191, 0);
const QColor stampColour(160, 160, 160);
const QString sentSign = QStringLiteral("→ ");
const QString stampFormat = QStringLiteral("HH:mm:ss.zzz");
constexpr int stampLength = 12;
// Rows are given to a save this many characters at a time.
constexpr qsizetype writePiece = 1 << 20;

// Scroll bar values are int while rows are qint64: a negative count becomes 0 and one past INT_MAX
// stops there.
int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}

// A byte in the hexadecimal row's text: LF and tab as their symbols too, so
// that every byte takes one column.
QChar hexRowCharacter(unsigned char byte) {
    if (byte == '\n') return QChar(0x240A);
    if (byte == '\t') return QChar(0x2409);
    return shownCharacterOfByte(byte);
}

// Local time, twelve characters (for example 14:03:07.125), which is what stampLength assumes.
QString stampText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(stampFormat);
}

} // namespace

// Rows start at the store's row length; setModes replaces them when hex needs 16.
ReceptionView::ReceptionView(ByteTextBox& box, const ReceptionMarks& marks)
    : QAbstractScrollArea(&box), box_(box), store_(box.store()), marks_(marks),
      rows_(std::make_unique<ReceptionRows>(box.store(), marks, ByteStore::rowLength)) {
    // Fixed-pitch, so that offsets, bytes and stamps stand in columns; Symbola
    // for the symbols of control codes, as in the box.
    QFont fixed = box.font();
    fixed.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                       QStringLiteral("Symbola")});
    fixed.setStyleHint(QFont::Monospace);
    setFont(fixed);
    steadyScrollBars(this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

// The scroll range is set before the top row, because setValue clamps to the range it has. The
// given* fields record the bytes passed in and the rows they went to, so caretByte and topByte
// return those exact bytes rather than the row starts until the user moves.
void ReceptionView::setModes(ReceptionModes modes, qint64 caret, qint64 top) {
    const qint64 length = modes.hex ? hexRowLength : ByteStore::rowLength;
    modes_ = modes;
    if (rows_->rowLength() != length)
        rows_ = std::make_unique<ReceptionRows>(store_, marks_, length);
    rows_->layOut();
    widest_ = 0;
    // The caret's row is marked but not selected until the user acts.
    caret_ = anchor_ = rows_->rowOf(caret);
    selected_ = false;
    updateScrollBars();
    verticalScrollBar()->setValue(clampToInt(rows_->rowOf(top)));
    givenCaret_ = caret;
    givenTop_ = top;
    givenCaretRow_ = caret_;
    givenTopRow_ = verticalScrollBar()->value();
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void ReceptionView::takeIn() {
    QScrollBar* bar = verticalScrollBar();
    // Measured before the rows grow: a view at the bottom then is kept at the bottom after.
    const bool following = bar->value() == bar->maximum();
    const qint64 before = rows_->count();
    rows_->takeIn();
    updateScrollBars();
    if (following) bar->setValue(bar->maximum());
    // The last row as it was may have grown; the rows after it are new.
    const int top = margin + int(std::max<qint64>(0, before - 1 - bar->value())) * pitch();
    viewport()->update(0, top - pitch(), viewport()->width(), viewport()->height());
}

// Off the row setModes chose, the answer is the position rows_ gives for the caret's row.
qint64 ReceptionView::caretByte() const {
    return caret_ == givenCaretRow_ ? givenCaret_ : rows_->positionOf(caret_);
}

qint64 ReceptionView::topByte() const {
    const qint64 top = verticalScrollBar()->value();
    return top == givenTopRow_ ? givenTop_ : rows_->positionOf(top);
}

// A sent run's time goes only on the row where the run starts; later rows of a long run get -1 and
// a blank stamp column.
qint64 ReceptionView::stampOf(const ReceptionRows::Row& row) const {
    if (!row.sent) return marks_.stampAt(row.from);
    const ReceptionMarks::SentRun& run = marks_.runs()[marks_.runOf(row.from)];
    return run.from == row.from ? run.ms : -1;
}

// Each part has a fixed width so the bytes start in one column: 13 for the stamp, 2 for the sign,
// 10 for the offset. The offset is the row's store position in hex, 4096 giving 00001000; sent
// rows have no store position and get blanks.
QString ReceptionView::leader(const ReceptionRows::Row& row) const {
    QString text;
    if (modes_.stamps) {
        const qint64 stamp = stampOf(row);
        text += (stamp < 0 ? QString(stampLength, u' ') : stampText(stamp)) + u' ';
    }
    if (modes_.sent) text += row.sent ? sentSign : QStringLiteral("  ");
    if (modes_.hex)
        text +=
            (row.sent ? QString(8, u' ') : QString::number(row.from, 16).rightJustified(8, u'0')) +
            QStringLiteral("  ");
    return text;
}

// Sent rows read from the bytes the marks hold, received rows from the store.
QString ReceptionView::rowText(qint64 index) const {
    const ReceptionRows::Row row = rows_->row(index);
    QByteArray bytes = row.sent ? marks_.sentBytes().mid(row.from, row.to - row.from)
                                : store_.bytes(row.from, row.to - row.from);
    QString text = leader(row);
    if (!modes_.hex) {
        // The row's closing LF is its break, not shown as a character.
        if (bytes.endsWith('\n')) bytes.chop(1);
        return text + shownText(bytes);
    }
    QString shown;
    // Every column is filled, with blanks past the last byte, so the text part stands at the same
    // place on short rows. Bytes 41 0A give "41 0a " and then A with the LF symbol between the
    // bars.
    for (qsizetype i = 0; i < hexRowLength; ++i) {
        if (i == 8) text += u' ';
        if (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            text += QString::number(byte, 16).rightJustified(2, u'0') + u' ';
            shown += hexRowCharacter(byte);
        } else {
            text += QStringLiteral("   ");
        }
    }
    return text + QStringLiteral(" |") + shown + u'|';
}

// Both ends are clamped into the existing rows; moveCaret keeps this anchor and selects.
void ReceptionView::selectRows(qint64 from, qint64 to) {
    anchor_ = std::clamp<qint64>(from, 0, lastRow());
    moveCaret(to, true);
}

// Anchor and caret in either order; lines joined without a final LF; empty when nothing is
// selected.
QString ReceptionView::selectedText() const {
    QStringList rows;
    if (!selected_ || rowCount() == 0) return {};
    for (qint64 row = std::min(anchor_, caret_); row <= std::max(anchor_, caret_); ++row)
        rows << rowText(row);
    return rows.join(u'\n');
}

void ReceptionView::copy() const {
    if (selected_) QGuiApplication::clipboard()->setText(selectedText());
}

// Rows are gathered as characters and handed over as UTF-8 once writePiece is reached, or at the
// last row. A false from write stops at once; with no rows write is never called and the result is
// true.
bool ReceptionView::writeShown(const std::function<bool(const QByteArray&)>& write) const {
    QString piece;
    for (qint64 row = 0; row < rowCount(); ++row) {
        piece += rowText(row) + u'\n';
        if (piece.size() >= writePiece || row + 1 == rowCount()) {
            if (!write(piece.toUtf8())) return false;
            piece.clear();
        }
    }
    return true;
}

int ReceptionView::pitch() const {
    return fontMetrics().height();
}

// At least 1, so page steps and ranges never use 0 rows; a 404-pixel viewport at pitch 20 holds 20
// rows.
int ReceptionView::rowsInView() const {
    return std::max(1, (viewport()->height() - margin) / pitch());
}

// A y above the margin means the row above the top; anything past the last row gives the last row.
qint64 ReceptionView::rowAt(int y) const {
    const int down = y < margin ? -1 : (y - margin) / pitch();
    return std::clamp<qint64>(verticalScrollBar()->value() + down, 0, lastRow());
}

// The vertical range lets the last row rest at the bottom, 0 when all rows fit. The horizontal
// range uses widest_, which only paints measure.
void ReceptionView::updateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, clampToInt(rowCount() - rowsInView()));
    vertical->setPageStep(rowsInView());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, widest_ + 2 * margin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

// Scrolls only as far as needed: a caret above the view goes to the top, one below to the bottom
// row. With the view at 10, 20 rows shown and the caret set to 35, the view moves to 16.
void ReceptionView::moveCaret(qint64 row, bool keepAnchor, bool select) {
    caret_ = std::clamp<qint64>(row, 0, lastRow());
    selected_ = select;
    if (!keepAnchor) anchor_ = caret_;
    QScrollBar* bar = verticalScrollBar();
    if (caret_ < bar->value())
        bar->setValue(clampToInt(caret_));
    else if (caret_ >= bar->value() + rowsInView())
        bar->setValue(clampToInt(caret_ - rowsInView() + 1));
    viewport()->update();
}

// Keyed by text, so a row whose text grew is laid out again. A later insert may make the cache
// delete this layout.
const QTextLayout& ReceptionView::rowLayout(const QString& text) const {
    if (const QTextLayout* laid = layouts_.object(text)) return *laid;
    auto* layout = layOutRow(text, font());
    layouts_.insert(text, layout);
    return *layout;
}

void ReceptionView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int width = viewport()->width();
    const qint64 first = verticalScrollBar()->value();
    const qint64 from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const qreal left = margin - horizontalScrollBar()->value();
    int widest = widest_;
    // One row past those that fit, for the row cut off at the bottom.
    for (qint64 row = first; row < rowCount() && row <= first + rowsInView(); ++row) {
        const int y = margin + int(row - first) * pitch();
        // Glyphs may reach into the rows beside theirs (the symbols' boxes are
        // taller than the text): the rows beside a region paint in it.
        if (!event->region().intersects(QRect(0, y - pitch(), width, 3 * pitch()))) continue;
        const ReceptionRows::Row shown = rows_->row(row);
        const QTextLayout& layout = rowLayout(rowText(row));
        const bool selected = selected_ && row >= from && row <= to;
        // Selected rows take the highlight colours throughout; otherwise sent rows are amber with
        // the leader grey over them.
        if (selected) painter.fillRect(0, y, width, pitch(), palette().highlight());
        painter.setPen(selected     ? palette().highlightedText().color()
                       : shown.sent ? sentColour
                                    : palette().text().color());
        QList<QTextLayout::FormatRange> formats;
        if (!selected) {
            QTextLayout::FormatRange lead;
            lead.start = 0;
            lead.length = int(leader(shown).size());
            lead.format.setForeground(stampColour);
            formats.append(lead);
        }
        layout.draw(&painter, QPointF(left, y), formats);
        if (row == caret_ && hasFocus()) {
            painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
            painter.drawRect(0, y, width - 1, pitch() - 1);
        }
        widest = std::max(widest, qCeil(layout.lineAt(0).naturalTextWidth()));
    }
    // widest_ only grows. The scroll bars are updated through the queue, after this paint has
    // finished.
    if (widest > widest_) {
        widest_ = widest;
        QMetaObject::invokeMethod(this, &ReceptionView::updateScrollBars, Qt::QueuedConnection);
    }
}

void ReceptionView::scrollContentsBy(int dx, int dy) {
    scrollRows(viewport(), dx, dy, pitch(), margin);
}

// Each layout costs 1, so the cache holds about two screens of rows.
void ReceptionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The rows in view and those a scroll of a page brings.
    layouts_.setMaxCost(2 * rowsInView() + 2);
    updateScrollBars();
}

// With Shift the anchor stays and the rows are selected; without it the caret moves alone and the
// selection goes.
void ReceptionView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        moveCaret(caret_ + (event->key() == Qt::Key_Up ? -1 : 1), shift, shift);
    } else if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // The view moves first, then the caret by the same count, so the caret keeps its place on
        // screen.
        const int rows = event->key() == Qt::Key_PageUp ? -rowsInView() : rowsInView();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
        moveCaret(caret_ + rows, shift, shift);
    } else if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        moveCaret(event->key() == Qt::Key_Home ? 0 : lastRow(), shift, shift);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// A click selects its row; Shift selects from the anchor to it, and a drag keeps the anchor.
void ReceptionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    moveCaret(rowAt(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void ReceptionView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) moveCaret(rowAt(event->position().toPoint().y()), true);
}

QMenu* ReceptionView::createContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(qtMenuText("&Copy", QKeySequence::Copy), this, &ReceptionView::copy)
        ->setEnabled(selected_);
    menu->addSeparator();
    menu->addAction(qtMenuText("Select All", QKeySequence::SelectAll), this,
                    &ReceptionView::selectAll);
    box_.addWindowEntries(*menu);
    return menu;
}

void ReceptionView::contextMenuEvent(QContextMenuEvent* event) {
    ByteTextBox::popUp(createContextMenu(), event->globalPos());
}

// Tooltips only appear over the stamp column, in content coordinates from 0 to the width of twelve
// digits. Elsewhere, or on a row without a stamp, any tooltip is hidden and returning true keeps
// the base class from showing one.
bool ReceptionView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !modes_.stamps || rowCount() == 0)
        return QAbstractScrollArea::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const qint64 row = rowAt(help->pos().y());
    const ReceptionRows::Row shown = rows_->row(row);
    const qint64 stamp = stampOf(shown);
    const int x = help->pos().x() - margin + horizontalScrollBar()->value();
    if (stamp < 0 || x < 0 || x > fontMetrics().horizontalAdvance(QString(stampLength, u'0'))) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The receiver reads a byte a tick: the time it read it, which lags the
    // byte's arrival when bytes wait.
    QToolTip::showText(help->globalPos(),
                       shown.sent ? QStringLiteral("envoyé à %1 : quand la fenêtre a donné ces "
                                                   "octets à la bibliothèque")
                                        .arg(stampText(stamp))
                                  : QStringLiteral("lu à %1 : quand la fenêtre a lu cet octet, "
                                                   "pas quand il est arrivé sur la ligne")
                                        .arg(stampText(stamp)),
                       viewport());
    return true;
}
