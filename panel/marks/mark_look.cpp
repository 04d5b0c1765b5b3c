/*
 * Builds the marks' look. markPicture gives a transparent square pixmap with pen and brush already
 * set. discWithWhiteRectangle draws a centred disc with a centred white rectangle on it.
 * layOutMark places picture and text side by side in a widget that starts hidden.
 */
#include "mark_look.h"

#include <QHBoxLayout>
#include <QLabel>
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

QPixmap discWithWhiteRectangle(int size, QColor outline, QColor fill, qreal widthShare,
                               qreal heightShare) {
    return markPicture(size, outline, fill, [=](QPainter& painter, qreal margin) {
        // Example: size 20 gives margin 4 and a disc 12 wide; shares 0.6 and 0.2 give a 7.2 by 2.4
        // rectangle centred at 10,10.
        const qreal width = size - 2 * margin;
        painter.drawEllipse(QRectF(margin, margin, width, width));
        // No pen, so the white rectangle has no outline over the disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const QSizeF rectangle(width * widthShare, width * heightShare);
        painter.drawRect(
            QRectF(QPointF(size / 2.0 - rectangle.width() / 2, size / 2.0 - rectangle.height() / 2),
                   rectangle));
    });
}

void layOutMark(QWidget* mark, QLabel* picture, QLabel* text) {
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(picture);
    layout->addWidget(text);
    mark->hide();
}
