// Icon files of 16 colours (4 bits a pixel) with a transparency mask.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Each image is brought to the 16 standard VGA colours; transparent pixels
// (alpha below half) go to the mask.
bool writeSixteenColourIcon(const QString& path, const QList<QImage>& images);
