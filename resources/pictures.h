// The program's pictures, drawn by draw_pictures at build time.
#pragma once

#include <QIcon>
#include <QPixmap>

// The face of a 9-pin D-sub connector, 448 x 199 pixels.
QPixmap connectorPicture();
// Two connector housings joined by a cable; 32 and 16 pixels.
QIcon panelIcon();
// A red warning triangle with a white exclamation mark; 32 and 16 pixels.
QIcon warningIcon();
