/*
 * Writes ICO files whose images are 4-bit palette bitmaps with a 1-bit transparency mask.
 * writeSixteenColourIcon lays down the header and one 16-byte directory entry per image, then
 * appends each body built by iconImage, which maps every pixel to the nearest of the 16 fixed
 * colours. Every multi-byte field goes out little-endian through put16 and put32.
 */
#include "ico_writer.h"

#include <QFile>
#include <QtEndian>
#include <array>

namespace {

constexpr std::array<QRgb, 16> vgaColours = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};

// Picks by squared RGB distance with alpha ignored; the strict comparison lets a tie keep the
// lower index.
int nearestVga(QRgb c) {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(c) - qRed(vgaColours[i]), dg = qGreen(c) - qGreen(vgaColours[i]),
                  db = qBlue(c) - qBlue(vgaColours[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    return best;
}

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, int v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}

// BITMAPINFOHEADER, palette, colour rows, mask rows; rows bottom-up.
QByteArray iconImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // Rows pad to 4-byte multiples: at 32 pixels a colour row takes 16 bytes and a mask row 4; at
    // 16 pixels, 8 and 4.
    const int colourRow = ((w * 4 + 31) / 32) * 4, maskRow = ((w + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, w);
    // The height counts the colour and mask rows together, as icon bitmaps require.
    put32(out, 2 * h);
    put16(out, 1);
    put16(out, 4);
    put32(out, 0);
    put32(out, (colourRow + maskRow) * h);
    put32(out, 0);
    put32(out, 0);
    put32(out, 16);
    put32(out, 0);
    for (QRgb c : vgaColours)
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            // A transparent pixel takes colour 0 and a set mask bit below; an even x fills the
            // high nibble.
            const int index = qAlpha(c) < 128 ? 0 : nearestVga(c);
            row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
        }
        out.append(row);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) < 128) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace

bool writeSixteenColourIcon(const QString& path, const QList<QImage>& images) {
    QByteArray file;
    put16(file, 0);
    put16(file, 1);
    put16(file, int(images.size()));
    QList<QByteArray> bodies;
    // Bodies start after the 6-byte header and the entries: for a 32 and a 16 pixel image, at 38
    // and at 38 + 744 = 782.
    int offset = 6 + 16 * int(images.size());
    for (const QImage& image : images) {
        bodies.append(iconImage(image));
        file.append(char(image.width())).append(char(image.height())).append(char(16)).append('\0');
        put16(file, 1);
        put16(file, 4);
        put32(file, int(bodies.last().size()));
        put32(file, offset);
        offset += int(bodies.last().size());
    }
    for (const QByteArray& body : bodies) file.append(body);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}
