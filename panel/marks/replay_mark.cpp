/*
 * Shows a replay mark, a green arrow with fixed text, and names the replayed file in its tip. It
 * reads nothing from any line. placeRightEndAt redraws the arrow only when the height changes, and
 * it keeps the right end fixed.
 */
#include "replay_mark.h"

#include "mark_look.h"

#include <QLabel>
#include <QPainter>
#include <QPolygonF>

namespace {

QPixmap greenArrow(int size) {
    return markPicture(size, QColor(0, 0x60, 0), QColor(0x10, 0xC0, 0x10),
                       [size](QPainter& painter, qreal margin) {
                           // A triangle pointing right, with its left corners at the margin and
                           // its tip at mid-height on the right margin.
                           painter.drawPolygon(QPolygonF({QPointF(margin, margin),
                                                          QPointF(size - margin, size / 2.0),
                                                          QPointF(margin, size - margin)}));
                       });
}

} // namespace

ReplayMark::ReplayMark(QWidget* parent)
    : QWidget(parent), picture_(new QLabel(this)),
      text_(new QLabel(QStringLiteral("Relecture en cours"), this)) {
    setAccessibleName(QStringLiteral("Relecture d'un enregistrement"));
    layOutMark(this, picture_, text_);
}

void ReplayMark::showFor(const QString& fileName) {
    setToolTip(
        QStringLiteral("L'enregistrement « %1 » est rejoué sur le port ouvert.").arg(fileName));
    show();
}

void ReplayMark::placeRightEndAt(int right, int top, int height) {
    if (height != height_ || picture_->pixmap().isNull()) {
        height_ = height;
        picture_->setPixmap(greenArrow(height_));
    }
    const int width = sizeHint().width();
    // Example: right 300 and width 150 give x 151; a mark wider than 301 is clamped at 0.
    setGeometry(std::max(0, right + 1 - width), top, width, std::max(height_, sizeHint().height()));
}
