// Draws the program's pictures into the folder named on the command line.
#include "ico_writer.h"
#include "pin_table.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The centre of pin i's mark, in picture pixels.
QPointF pinCentre(const TwipsPoint& mark) {
    return {(mark.left - picturePlace.left + markWidth / 2.0) / twipsPerPicturePixel,
            (mark.top - picturePlace.top + markHeight / 2.0) / twipsPerPicturePixel};
}

// A D shape: wide top edge, narrower bottom edge, rounded corners.
QPainterPath dShape(QRectF box, qreal inset, qreal radius) {
    QPainterPath path;
    const QPointF tl = box.topLeft(), tr = box.topRight();
    const QPointF br(box.right() - inset, box.bottom()), bl(box.left() + inset, box.bottom());
    QPolygonF corners{tl, tr, br, bl};
    path.addPolygon(corners);
    path.closeSubpath();
    QPainterPathStroker rounding;
    rounding.setWidth(2 * radius);
    rounding.setJoinStyle(Qt::RoundJoin);
    return path.united(rounding.createStroke(path));
}

QImage connector() {
    QImage image(pictureWidthPx, pictureHeightPx, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(60, 60, 60), 2);

    // The flange with its two mounting holes.
    p.setPen(outline);
    p.setBrush(QColor(205, 205, 210));
    p.drawRoundedRect(QRectF(14, 22, 420, 156), 10, 10);
    p.setBrush(Qt::white);
    for (qreal x : {44.0, 404.0}) p.drawEllipse(QPointF(x, 100), 15, 15);

    // The shell around the insert, then the black insert.
    p.setBrush(QColor(170, 170, 178));
    p.drawPath(dShape(QRectF(96, 40, 246, 118), 26, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(dShape(QRectF(110, 52, 218, 94), 22, 10));

    // Pin circles, a little smaller than the marks that cover them.
    p.setBrush(Qt::white);
    const qreal pinRadius = markDiameter / 2.0 / twipsPerPicturePixel - 3;
    for (const TwipsPoint& mark : redMarkPlaces)
        p.drawEllipse(pinCentre(mark), pinRadius, pinRadius);
    return image;
}

// Where the parts of the window icon stand at one size, in pixels.
struct IconLayout {
    int size;
    QRect upperHousing, lowerHousing; // outlines, as QPainter::drawRect takes them
    QLine upperEnd, lowerEnd;         // cable ends leaving at the outer edges
    QPointF cable[4];                 // start, two control points, end
    int cableWidth;
    QRect chequers; // the cylinder's chequered cells, one pixel each
};

// Each size is drawn for itself: shrinking the 32-pixel icon would lose the
// one-pixel chequers and thin the cable away.
constexpr IconLayout iconLayouts[] = {
    {32,
     {1, 3, 10, 7},
     {20, 21, 10, 7},
     {0, 6, 1, 6},
     {30, 25, 31, 25},
     {{11, 7}, {30, 7}, {2, 24}, {20, 24}},
     2,
     {13, 13, 6, 4}},
    {16,
     {1, 2, 5, 4},
     {9, 9, 5, 4},
     {0, 4, 1, 4},
     {14, 11, 15, 11},
     {{6, 4}, {15, 4}, {0, 11}, {9, 11}},
     1,
     {6, 7, 4, 2}},
};

// Two grey housings, upper left and lower right, joined by an S-shaped black
// cable with a chequered cylinder in its middle.
QImage windowIcon(const IconLayout& layout) {
    QImage image(layout.size, layout.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, layout.cableWidth));
    p.setBrush(Qt::NoBrush);
    p.drawLine(layout.upperEnd);
    p.drawLine(layout.lowerEnd);
    QPainterPath cable(layout.cable[0]);
    cable.cubicTo(layout.cable[1], layout.cable[2], layout.cable[3]);
    p.drawPath(cable);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(layout.upperHousing);
    p.drawRect(layout.lowerHousing);
    const QRect& cells = layout.chequers;
    for (int y = 0; y < cells.height(); ++y)
        for (int x = 0; x < cells.width(); ++x)
            p.fillRect(cells.x() + x, cells.y() + y, 1, 1, (x + y) % 2 ? Qt::black : Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawRect(cells.adjusted(-1, -1, 0, 0));
    p.end();
    return image;
}

QImage warningIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawPolygon(QPolygonF{{s / 2, 0}, {s - 1, s - 1}, {0, s - 1}});
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s / 2 - s / 16, s * 0.3, s / 8, s * 0.38));
    p.drawRect(QRectF(s / 2 - s / 16, s * 0.76, s / 8, s / 8));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) return 1;
    const bool ok =
        connector().save(folder + "/connector.jpg", "JPG", 95) &&
        writeSixteenColourIcon(folder + "/tavrell.ico",
                               {windowIcon(iconLayouts[0]), windowIcon(iconLayouts[1])}) &&
        writeSixteenColourIcon(folder + "/warning.ico", {warningIcon(32), warningIcon(16)}) &&
        // The desktop's icons: the 32-pixel window icon, each pixel a square.
        windowIcon(iconLayouts[0]).scaled(64, 64).save(folder + "/tavrell-64.png") &&
        windowIcon(iconLayouts[0]).scaled(128, 128).save(folder + "/tavrell-128.png");
    return ok ? 0 : 1;
}
