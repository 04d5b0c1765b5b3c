#include "pin_mark.h"

#include <QPainter>

PinMark::PinMark(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PinMark::paintEvent(QPaintEvent*) {
    // Without anti-aliasing every pixel is either the mark's colour or left
    // alone: a green mark on its red one covers it with no red rim.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRect(0, (height() - width()) / 2, width(), width()));
}
