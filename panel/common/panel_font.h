#pragma once

#include <QFont>

// "MS Sans Serif" 8.25 pt bold. Linux has no such font: it stands for the
// metric-compatible Liberation Sans, or DejaVu Sans when that is missing
// (wider, so some captions may be clipped), with Symbola behind it for the
// symbols of received control codes (fonts-symbola). Unshaped and fitted to
// whole pixels, as the bitmap font it stands for was.
QFont panelFont();
