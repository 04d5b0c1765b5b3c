// A reception area that never showed anything, to compare another with.
#pragma once

#include "text_boxes/reception_area.h"

#include <memory>

// Empty, like `shown` (font, palette, frame, size), shown off screen.
inline std::unique_ptr<ReceptionArea> freshAreaLike(const ReceptionArea& shown) {
    auto fresh = std::make_unique<ReceptionArea>(QString(), nullptr);
    fresh->setAttribute(Qt::WA_DontShowOnScreen);
    fresh->setFont(shown.font());
    fresh->setPalette(shown.palette());
    fresh->setFrameStyle(shown.frameStyle());
    fresh->resize(shown.size());
    fresh->show();
    return fresh;
}
