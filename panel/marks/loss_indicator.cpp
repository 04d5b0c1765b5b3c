#include "loss_indicator.h"

#include "number_text.h"

#include <QEvent>
#include <QStyle>
#include <QTimer>

namespace {
// Often enough to see a loss soon, seldom enough to cost nothing.
constexpr int readingIntervalMs = 1000;
} // namespace

LossIndicator::LossIndicator(LineIO& line, QWidget* parent)
    : QLabel(parent), line_(line), timer_(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Pertes et erreurs de réception"));
    hide();
    timer_->setInterval(readingIntervalMs);
    connect(timer_, &QTimer::timeout, this, &LossIndicator::readCounts);
    timer_->start();
}

void LossIndicator::stopReading() {
    timer_->stop();
}

void LossIndicator::readCounts() {
    const LineErrors errors = line_.LINEERRORS();
    setToolTip(lineErrorsText(errors));
    // Drawn at the size it was placed at, which follows the window's dpi.
    if (errors.any() && pixmap().isNull())
        setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size()));
    setVisible(errors.any());
}

bool LossIndicator::event(QEvent* event) {
    // The tip then shows the counts of this moment.
    if (event->type() == QEvent::ToolTip) readCounts();
    return QLabel::event(event);
}

QString lineErrorsText(const LineErrors& errors) {
    const auto line = [](const char* what, uint32_t count) {
        return QLatin1Char('\n') + QString::fromUtf8(what) + QStringLiteral(" : ") +
               numberText(int64_t(count));
    };
    return QStringLiteral("Depuis l'ouverture du port :") +
           line("octets perdus par le pilote", errors.kernelDropped) +
           line("octets perdus par la bibliothèque", errors.libraryDropped) +
           line("erreurs de trame", errors.framing) + line("erreurs de parité", errors.parity) +
           line("breaks reçus", errors.breaks);
}
