// The marks under the received text: a small picture and a text, side by
// side.
#pragma once

#include <QColor>
#include <QPixmap>
#include <functional>

class QLabel;
class QPainter;
class QWidget;

// `picture` then `text` in `mark`, which stays hidden until shown.
void layOutMark(QWidget* mark, QLabel* picture, QLabel* text);

// A shape drawn smoothly in `fill` with an `outline`, a fifth of `size` in
// from each edge.
QPixmap markPicture(int size, QColor outline, QColor fill,
                    const std::function<void(QPainter&, qreal margin)>& draw);
// A disc as markPicture draws it, holding a white rectangle at its centre,
// `widthShare` and `heightShare` of the disc's width.
QPixmap discWithWhiteRectangle(int size, QColor outline, QColor fill, qreal widthShare,
                               qreal heightShare);
