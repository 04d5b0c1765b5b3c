/*
 * Shows a port-loss mark when the port the window opened is later found closed by the library.
 * opened and closed set the watched port, and a one-second timer calls readState, which compares
 * PORTOPEN with it. A loss shows only after the port has once been seen open, and it stays in
 * lost_ until that port reads open again or another port is opened. The tip is built just before
 * it shows, from PORTINFO of the lost port.
 */
#include "port_loss_mark.h"

#include "common/port_info_text.h"
#include "mark_look.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace {

// Often enough to see a loss soon, seldom enough to cost nothing.
constexpr int readingIntervalMs = 1000;

// A red disc crossed by a white bar: no way through.
QPixmap noEntry(int size) {
    return discWithWhiteRectangle(size, QColor(0x80, 0, 0), QColor(0xE0, 0x10, 0x10), 0.6, 0.2);
}

} // namespace

PortLossMark::PortLossMark(LineIO& line, QWidget* parent)
    : QWidget(parent), line_(line), timer_(new QTimer(this)), picture_(new QLabel(this)),
      text_(new QLabel(this)) {
    setAccessibleName(QStringLiteral("Port perdu"));
    layOutMark(this, picture_, text_);
    timer_->setInterval(readingIntervalMs);
    connect(timer_, &QTimer::timeout, this, &PortLossMark::readState);
    timer_->start();
}

void PortLossMark::opened(int16_t opened) {
    watched_ = opened;
    // An answer of 0 sets watched_ to 0, which stops the readings and leaves the mark as it was.
    if (opened == 0) return;
    lost_ = 0;
    hide();
    seenOpen_ = line_.PORTOPEN() == opened;
}

void PortLossMark::closed() {
    watched_ = 0;
}

void PortLossMark::stopReading() {
    timer_->stop();
}

void PortLossMark::readState() {
    if (watched_ == 0) return;
    const int16_t open = line_.PORTOPEN();
    if (open == watched_) {
        seenOpen_ = true;
        lost_ = 0;
        hide();
    } else if (open == 0 && seenOpen_ && lost_ == 0) {
        lost_ = watched_;
        text_->setText(QStringLiteral("COM%1 perdu").arg(lost_));
        // Placed again at its own position so that it fits the new text's width.
        placeLeftEndAt(x(), y(), height_);
        show();
    }
}

void PortLossMark::placeLeftEndAt(int left, int top, int height) {
    // The picture is redrawn only when the height changes or there is none yet.
    if (height != height_ || picture_->pixmap().isNull()) {
        height_ = height;
        picture_->setPixmap(noEntry(height_));
    }
    setGeometry(left, top, sizeHint().width(), std::max(height_, sizeHint().height()));
}

bool PortLossMark::event(QEvent* event) {
    // The tip then describes the port as it is at this moment.
    if (event->type() == QEvent::ToolTip && lost_ != 0) {
        const QString port = QStringLiteral("COM%1").arg(lost_);
        const QString info = frenchPortInfo(line_.PORTINFO(lost_));
        setToolTip(plainToolTip(
            QStringLiteral("%1 a été perdu : son appareil a disparu (l'autre bout fermé, un "
                           "adaptateur retiré).\nRien n'est plus envoyé ni reçu tant qu'aucun "
                           "port n'est ouvert.")
                .arg(port) +
            (info.isEmpty() ? QString() : QStringLiteral("\n\n") + info)));
    }
    return QWidget::event(event);
}
