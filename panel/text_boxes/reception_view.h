// The reception area as engineers read a line, shown over the box while any
// entry of its "Affichage" menu is on: rows of 16 bytes in hexadecimal with
// their offset and text, a stamp where a row begins after a pause, the bytes
// the window sent in their own colour behind a sign. The view reads the box's
// bytes and their marks and holds only its rows (ReceptionRows); like the box
// it lays out and paints only the rows on screen.
//
// It is read-only: the user selects whole rows (click, drag, Shift, Ctrl+A)
// and copies them as shown. Typing goes nowhere while it shows.
#pragma once

#include "byte_text_box.h"
#include "reception_marks.h"
#include "reception_rows.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QTextLayout>
#include <functional>
#include <memory>

class QMenu;

struct ReceptionModes {
    bool hex = false;
    bool stamps = false;
    bool sent = false;
    bool any() const { return hex || stamps || sent; }
};

class ReceptionView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Over `box`, whose bytes it shows.
    ReceptionView(ByteTextBox& box, const ReceptionMarks& marks);

    // Lays the rows out for `modes`, the row of the received byte at `caret`
    // selected and the one at `top` at the top of the view.
    void setModes(ReceptionModes modes, qint64 caret, qint64 top);
    // Lays out what came since; a view at the end follows it.
    void takeIn();
    // The received bytes the caret's row and the top row stand at.
    qint64 caretByte() const;
    qint64 topByte() const;

    qint64 rowCount() const { return rows_->count(); }
    qint64 caretRow() const { return caret_; }
    QString rowText(qint64 row) const;
    // Rows `from` to `to`, both included, caret on `to`. The caret's row
    // alone is not selected until the user selects it (a click).
    void selectRows(qint64 from, qint64 to);
    void selectAll() { selectRows(0, rowCount() - 1); }
    QString selectedText() const;
    void copy() const;
    // The shown text, a line per row, given in pieces to `write` until it
    // returns false.
    bool writeShown(const std::function<bool(const QByteArray&)>& write) const;
    // Its own entries, then the box's window entries.
    QMenu* createContextMenu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    qint64 lastRow() const { return std::max<qint64>(0, rowCount() - 1); }
    int pitch() const;
    int rowsInView() const;
    qint64 rowAt(int y) const;
    // The stamp, sign and offset before a row's bytes; as long on every row.
    QString leader(const ReceptionRows::Row& row) const;
    // A row's text laid out; valid until the next call.
    const QTextLayout& rowLayout(const QString& text) const;
    qint64 stampOf(const ReceptionRows::Row& row) const;
    void moveCaret(qint64 row, bool keepAnchor, bool select = true);
    void updateScrollBars();

    const ByteTextBox& box_;
    const ByteStore& store_;
    const ReceptionMarks& marks_;
    ReceptionModes modes_;
    std::unique_ptr<ReceptionRows> rows_;
    qint64 caret_ = 0, anchor_ = 0;
    bool selected_ = false;
    // The bytes setModes was given, and the rows they went to: until the
    // caret or the view moves, switching back and forth gives the same bytes.
    qint64 givenCaret_ = 0, givenTop_ = 0;
    qint64 givenCaretRow_ = 0, givenTopRow_ = 0;
    int widest_ = 0;
    // The rows laid out last, by their text: a paint lays out only the rows
    // it brings or that grew.
    mutable QCache<QString, QTextLayout> layouts_;
};
