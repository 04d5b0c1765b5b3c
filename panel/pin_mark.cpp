/*
 * Paints a filled, antialiased circle in the given colour, as wide as the widget and centred
 * vertically. Clicks pass through it to what is beneath.
 */
#include "pin_mark.h"

#include <QPainter>

PinMark::PinMark(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PinMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour_);
    painter.setBrush(colour_);
    const qreal d = width() - 1;
    painter.drawEllipse(QRectF(0.5, (height() - d) / 2.0, d, d));
}
