/*
 * Reads RECORDSTATE once a second and before each tip, and shows the result. A state of 0 hides
 * the mark. A running record gets a red dot and a tip naming its cause. A stopped record gets a
 * warning icon, a French reason and the errno's name. Each reading ends with stateRead.
 * placeRightEndAt keeps the right end fixed, so a longer text grows leftward.
 */
#include "record_mark.h"

#include "mark_look.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace {

// Often enough to see a stop soon, seldom enough to cost nothing.
constexpr int readingIntervalMs = 1000;

QPixmap redDot(int size) {
    return markPicture(size, QColor(0x80, 0, 0), QColor(0xE0, 0x10, 0x10),
                       [size](QPainter& painter, qreal margin) {
                           painter.drawEllipse(
                               QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
                       });
}

QString errorName(int error) {
    // When strerrorname_np returns null for an unknown error, the number itself is shown instead.
    const char* name = strerrorname_np(error);
    return name ? QString::fromLatin1(name) : QString::number(error);
}

} // namespace

RecordMark::RecordMark(LineIO& line, QWidget* parent)
    : QWidget(parent), line_(line), timer_(new QTimer(this)), picture_(new QLabel(this)),
      text_(new QLabel(this)) {
    setAccessibleName(QStringLiteral("Enregistrement du trafic de la ligne"));
    layOutMark(this, picture_, text_);
    timer_->setInterval(readingIntervalMs);
    connect(timer_, &QTimer::timeout, this, &RecordMark::readState);
    timer_->start();
}

void RecordMark::setFileName(const QString& fileName) {
    fileName_ = fileName;
}

void RecordMark::setWatchedLive(bool watched) {
    watchedLive_ = watched;
}

void RecordMark::stopReading() {
    timer_->stop();
}

void RecordMark::readState() {
    state_ = line_.RECORDSTATE();
    // Example: the file name a.pcap adds the tip line Fichier : « a.pcap »; with no name, no line
    // is added.
    const QString file =
        fileName_.isEmpty() ? QString() : QStringLiteral("\nFichier : « %1 »").arg(fileName_);
    if (state_ == 0) {
        hide();
    } else if (state_ > 0) {
        // For the tip's cause, a file name wins over live watching, and with neither the record is
        // put down to QUORLIN_RECORD.
        showState(redDot(height_), QStringLiteral("Enregistrement en cours"),
                  (!fileName_.isEmpty() ? QStringLiteral("Le trafic de la ligne est enregistré.")
                   : watchedLive_
                       ? QStringLiteral("Le trafic de la ligne est montré en direct dans "
                                        "Wireshark.")
                       : QStringLiteral("Le trafic de la ligne est enregistré, comme le "
                                        "demande QUORLIN_RECORD.")) +
                      file);
    } else {
        // A negative state is minus an errno: -ENOSPC gives disque plein, named ENOSPC in the tip.
        const QString why = recordErrorText(-state_);
        showState(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(height_),
                  QStringLiteral("Enregistrement arrêté : ") + why,
                  QStringLiteral("L'enregistrement du trafic de la ligne s'est arrêté : %1 (%2).")
                          .arg(why, errorName(-state_)) +
                      file);
    }
    emit stateRead(state_);
}

void RecordMark::showState(const QPixmap& picture, const QString& text, const QString& tip) {
    picture_->setPixmap(picture);
    text_->setText(text);
    setToolTip(tip);
    place();
    QWidget::show();
}

void RecordMark::placeRightEndAt(int right, int top, int height) {
    right_ = right;
    top_ = top;
    height_ = height;
    place();
}

void RecordMark::place() {
    const int width = sizeHint().width();
    // Example: right 300 and width 120 give x 181, so the last column is 300; a mark wider than
    // right + 1 is clamped at 0.
    setGeometry(std::max(0, right_ + 1 - width), top_, width,
                std::max(height_, sizeHint().height()));
}

bool RecordMark::event(QEvent* event) {
    // The tip then tells the state of this moment.
    if (event->type() == QEvent::ToolTip) readState();
    return QWidget::event(event);
}

QString recordErrorText(int error) {
    // ENOSPC and EDQUOT both mean no space, and EACCES and EPERM both mean a refusal; any other
    // error gets the generic text.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disque plein");
    case EFBIG:
        return QStringLiteral("fichier trop grand");
    case EROFS:
        return QStringLiteral("disque en lecture seule");
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    default:
        return QStringLiteral("erreur d'écriture");
    }
}
