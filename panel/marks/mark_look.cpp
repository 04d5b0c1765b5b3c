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

void layOutMark(QWidget* mark, QLabel* picture, QLabel* text) {
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(picture);
    layout->addWidget(text);
    mark->hide();
}
