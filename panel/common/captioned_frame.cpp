#include "captioned_frame.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {
// The caption's distance from the frame's left edge, and the blank kept on
// either side of it where it breaks the line.
constexpr int captionIndent = 6, captionPadding = 2;
} // namespace

CaptionedFrame::CaptionedFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

void CaptionedFrame::paintEvent(QPaintEvent*) {
    // Drawn here rather than by the style, whose group box frame always
    // starts below the caption's height.
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true);
    if (title().isEmpty()) return;
    const QRect caption(captionIndent, 0, metrics.horizontalAdvance(title()) + 2 * captionPadding,
                        metrics.height());
    painter.fillRect(caption, palette().window());
    style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}
