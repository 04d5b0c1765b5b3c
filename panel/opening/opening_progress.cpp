/*
 * Shows how long an OPENCOM has waited, in a small window of its own, and sets the busy pointer.
 * begin() stores the port and starts the clock, waited() is called repeatedly while OPENCOM waits,
 * and end() clears the port. port_ is what ties them together: it is 0 outside begin()/end(), so a
 * stray waited() does nothing. The window appears from the first waited() at 300 ms or more. From
 * then on, each call moves the bar.
 */
#include "opening_progress.h"

#include "common/panel_font.h"
#include "network_port.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shorter waits show nothing: a server close by answers well within it.
constexpr qint64 quietWaitMs = 300;

} // namespace

OpeningProgress::OpeningProgress(QWidget* panel)
    : QWidget(panel, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowDoesNotAcceptFocus),
      panel_(panel), portAndServer_(new QLabel(this)), waitedAgainstLimit_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Tavrell"));
    setFont(panelFont());
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Never the program's last window, though at start-up it is the only one.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(portAndServer_);
    layout->addWidget(waitedAgainstLimit_);
    waitedAgainstLimit_->setMinimumWidth(300);
}

void OpeningProgress::begin(int port) {
    port_ = port;
    sinceOpening_.start();
}

void OpeningProgress::end() {
    port_ = 0;
    // The override cursor is only set in appear(), so it is restored only when the window was
    // shown; this keeps Qt's cursor stack balanced.
    if (isHidden()) return;
    hide();
    QApplication::restoreOverrideCursor();
}

void OpeningProgress::waited() {
    if (port_ == 0) return;
    const qint64 waitedMs = sinceOpening_.elapsed();
    if (waitedMs < quietWaitMs) return;
    // The bar's range is set in appear(), once per OPENCOM, before its maximum is read below.
    if (isHidden()) appear();
    const int limitMs = waitedAgainstLimit_->maximum();
    // The value is clamped to the limit. For example, 12400 ms waited against a 10000 ms limit
    // gives a full bar and the text "12 s sur 10 s".
    waitedAgainstLimit_->setValue(int(std::min<qint64>(waitedMs, limitMs)));
    waitedAgainstLimit_->setFormat(
        QStringLiteral("%1 s sur %2 s").arg(waitedMs / 1000).arg(limitMs / 1000));
}

void OpeningProgress::appear() {
    const QString port = QStringLiteral("COM") + QString::number(port_);
    const NetworkPort network = networkPortOf(port_);
    // Only a port on a server waits, so it names one unless its mapping
    // changed meanwhile.
    portAndServer_->setText(
        network.server.isEmpty()
            ? QStringLiteral("Connexion de %1…").arg(port)
            : QStringLiteral("Connexion de %1 à %2…").arg(port, network.server));
    waitedAgainstLimit_->setRange(0, network.waitLimitMs);
    adjustSize();
    placeOverPanel();
    show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void OpeningProgress::placeOverPanel() {
    // At start-up the panel is not visible yet, so the window is centred on the panel's screen
    // instead.
    const QRect over =
        panel_->isVisible() ? panel_->frameGeometry() : panel_->screen()->availableGeometry();
    QRect placed(QPoint(), frameSize());
    placed.moveCenter(over.center());
    move(placed.topLeft());
}
