// The small pictures of the marks under the received text: a shape drawn
// smoothly in `fill` with an `outline`, a fifth of `size` in from each edge.
#pragma once

#include <QColor>
#include <QPixmap>
#include <functional>

class QPainter;

QPixmap markPicture(int size, QColor outline, QColor fill,
                    const std::function<void(QPainter&, qreal margin)>& draw);
