/*
 * Presents a ByteTextBox to assistive technologies as one editable, multi-line text.
 * ByteTextAccessible wraps the widget and answers the text interface by asking the box for its
 * caret, anchor, text and geometry. The factory at the end makes one for a ByteTextBox and returns
 * null for any other object. The box counts positions in qint64 but Qt's interface uses int, so
 * every position handed out is clamped into 0..INT_MAX. Every change of selection or caret goes
 * through the box's select(), which also scrolls the caret into view.
 */
#include "byte_text_accessible.h"

#include "byte_text_box.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <climits>

namespace {

class ByteTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ByteTextAccessible(ByteTextBox* area)
        : QAccessibleWidget(area, QAccessible::EditableText) {}

    // The text interface is this object itself; any other interface is answered by the widget's.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? area()->toPlainText() : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The box has at most one selection, from the lower of anchor and caret to the higher; any
    // other index, or no selection, reads as 0..0.
    void selection(int index, int* start, int* end) const override {
        const bool selected = index == 0 && selectionCount() == 1;
        *start = selected ? clamp(std::min(area()->anchorPosition(), area()->caretPosition())) : 0;
        *end = selected ? clamp(std::max(area()->anchorPosition(), area()->caretPosition())) : 0;
    }
    int selectionCount() const override {
        return area()->anchorPosition() != area()->caretPosition() ? 1 : 0;
    }
    void addSelection(int start, int end) override { area()->select(start, end); }
    void removeSelection(int) override {
        area()->select(area()->caretPosition(), area()->caretPosition());
    }
    void setSelection(int, int start, int end) override { area()->select(start, end); }
    int cursorPosition() const override { return clamp(area()->caretPosition()); }
    void setCursorPosition(int position) override { area()->select(position, position); }
    QString text(int start, int end) const override { return area()->textBetween(start, end); }
    int characterCount() const override { return clamp(area()->store().size()); }
    QRect characterRect(int offset) const override {
        const QPoint from = area()->pointOf(offset);
        const QPoint to = area()->pointOf(offset + 1);
        // At a row's end the next position starts another row, so the x difference means nothing
        // there and the width falls back to 1 pixel.
        const int width = to.y() == from.y() ? std::max(1, to.x() - from.x()) : 1;
        const QPoint global = area()->viewport()->mapToGlobal(from);
        return {global, QSize(width, area()->fontMetrics().height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return clamp(area()->positionAt(area()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override { area()->select(start, end); }
    QString attributes(int offset, int* start, int* end) const override {
        // One look for the whole text.
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }

  private:
    ByteTextBox* area() const { return static_cast<ByteTextBox*>(widget()); }
    // For example, 3,000,000,000 reads as 2147483647 and a negative value reads as 0.
    static int clamp(qint64 position) { return int(std::clamp<qint64>(position, 0, INT_MAX)); }
};

} // namespace

QAccessibleInterface* byteTextAccessible(const QString&, QObject* object) {
    // The class name is ignored; only the cast decides whether the object gets an interface.
    auto* area = qobject_cast<ByteTextBox*>(object);
    return area ? new ByteTextAccessible(area) : nullptr;
}
