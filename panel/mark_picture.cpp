/*
 * Draws a transparent, antialiased square picture of `size` pixels through the caller's draw
 * function, passing it a margin of a fifth of the size (16 gives 3.2).
 */
#include "mark_picture.h"

#include <QPainter>

QPixmap markPicture(int size, QColor outline, QColor fill,
                    const std::function<void(QPainter&, qreal margin)>& draw) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline);
    painter.setBrush(fill);
    draw(painter, size / 5.0);
    return picture;
}
