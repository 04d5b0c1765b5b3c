// What the byte text box and the reception's view share: their scroll bars,
// a row laid out, rows moved on screen as the view scrolls, Qt's words for
// a menu entry.
#pragma once

#include <QKeySequence>
#include <QString>

class QAbstractScrollArea;
class QFont;
class QTextLayout;
class QWidget;

// Gives `area` bars that are always shown and repainted only when their
// picture changes: the area then has nothing to lay out again when each
// received row changes a range.
void steadyScrollBars(QAbstractScrollArea* area);

// `text` laid out on one line, never wrapped.
QTextLayout* layOutRow(const QString& text, const QFont& font);

// Scrolls a viewport of rows `pitch` high under a top `margin` by `dx`
// pixels and `dy` rows: what stays in view is moved on screen, not laid out
// and painted again; only what comes into view is painted.
void scrollRows(QWidget* viewport, int dx, int dy, int pitch, int margin);

// The entry of Qt's own text boxes' menus, translated with Qt, with its keys.
QString qtMenuText(const char* text, QKeySequence::StandardKey key);
