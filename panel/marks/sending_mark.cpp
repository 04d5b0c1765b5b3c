/*
 * Shows a SendQueue's progress and asks for a stop on a left click. busyChanged(true) starts a 300
 * ms single-shot timer. If it fires, the mark shows and refreshes taken and total bytes every 100
 * ms. busyChanged(false) stops both timers and hides the mark, so a send that ends within 300 ms
 * never shows.
 */
#include "sending_mark.h"

#include "common/send_queue.h"
#include "mark_look.h"
#include "number_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace {

// Long enough that a send the user barely waits for shows nothing.
constexpr int shownAfterMs = 300;
// Often enough to see it move, seldom enough to cost nothing.
constexpr int refreshMs = 100;

// A blue disc holding a white square: a send under way, that stops.
QPixmap sendingPicture(int size) {
    return discWithWhiteRectangle(size, QColor(0, 0x30, 0x90), QColor(0x20, 0x60, 0xE0), 0.4, 0.4);
}

} // namespace

SendingMark::SendingMark(SendQueue& queue, QWidget* parent)
    : QWidget(parent), queue_(queue), shownAfter_(new QTimer(this)), refresh_(new QTimer(this)),
      picture_(new QLabel(this)), text_(new QLabel(this)) {
    setAccessibleName(QStringLiteral("Envoi en cours"));
    setToolTip(QStringLiteral("Un clic, ou Échap, arrête l'envoi : le reste n'est pas envoyé."));
    setCursor(Qt::PointingHandCursor);
    layOutMark(this, picture_, text_);
    shownAfter_->setSingleShot(true);
    shownAfter_->setInterval(shownAfterMs);
    refresh_->setInterval(refreshMs);
    connect(shownAfter_, &QTimer::timeout, this, [this] {
        showProgress();
        show();
        refresh_->start();
    });
    connect(refresh_, &QTimer::timeout, this, &SendingMark::showProgress);
    connect(&queue_, &SendQueue::busyChanged, this, &SendingMark::busyChanged);
}

void SendingMark::busyChanged(bool busy) {
    if (busy) {
        // Started anew each time the queue turns busy, so every busy stretch waits a full 300 ms.
        shownAfter_->start();
        return;
    }
    shownAfter_->stop();
    refresh_->stop();
    hide();
}

void SendingMark::showProgress() {
    text_->setText(
        QStringLiteral("Envoi : %1 / %2 octets")
            .arg(numberText(int64_t(queue_.taken())), numberText(int64_t(queue_.total()))));
    // Placed again at its own position so that its width follows the longer counts.
    placeLeftEndAt(x(), y(), height_);
}

void SendingMark::placeLeftEndAt(int left, int top, int height) {
    if (height != height_ || picture_->pixmap().isNull()) {
        height_ = height;
        picture_->setPixmap(sendingPicture(height_));
    }
    setGeometry(left, top, sizeHint().width(), std::max(height_, sizeHint().height()));
}

void SendingMark::mousePressEvent(QMouseEvent* event) {
    // Only emits stopRequested; the mark never stops the queue itself, and the press still reaches
    // QWidget.
    if (event->button() == Qt::LeftButton) emit stopRequested();
    QWidget::mousePressEvent(event);
}
