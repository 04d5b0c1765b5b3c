#include "reception_area.h"

#include "repaint_pacer.h"

#include <QScrollBar>
#include <algorithm>

namespace {

// A steady stream of received characters is shown this often: each showing
// costs about the same however few characters it brings (the last row is
// laid out and painted again, and the rows above moved up when it fills). A
// character after a quiet spell shows at the next frame.
constexpr int showsPerSecond = 10;

} // namespace

ReceptionArea::ReceptionArea(const QString& text, QWidget* parent) : ByteTextBox(text, parent) {
    // A named child, so that a test can see when the next showing falls.
    nextShowing_.setParent(this);
    nextShowing_.setObjectName(QStringLiteral("next showing"));
    nextShowing_.setSingleShot(true);
    connect(&nextShowing_, &QTimer::timeout, this, &ReceptionArea::showPending);
}

void ReceptionArea::appendByte(unsigned char byte) {
    appendUnshown(char(byte));
    if (nextShowing_.isActive()) return;
    const qint64 interval = 1000 / showsPerSecond;
    const qint64 sinceShown = shown_.isValid() ? shown_.elapsed() : interval;
    nextShowing_.start(int(std::max<qint64>(displayFrameMs(this), interval - sinceShown)));
}

void ReceptionArea::showPending() {
    shown_.start();
    // A view at the end follows what comes in, as a terminal's does; one the
    // user has scrolled back stays where it is.
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const qint64 from = shownSize();
    takeInText();
    if (following) bar->setValue(bar->maximum());
    updateAppended(from);
}
