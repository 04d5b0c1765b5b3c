#include "reception_area.h"

#include "eight_bit_text.h"
#include "repaint_pacer.h"

#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {

// A steady stream of received characters is shown this often: each showing
// costs about the same however few characters it brings (the last row is
// laid out and painted again, and the rows above moved up when it fills). A
// character after a quiet spell shows at the next frame.
constexpr int showsPerSecond = 10;

bool isAtEnd(const QScrollBar* bar) {
    return bar->value() == bar->maximum();
}

// The shown text of the box itself is given to a save this many bytes at a time.
constexpr qint64 writePiece = 1 << 20;

} // namespace

ReceptionArea::ReceptionArea(const QString& text, QWidget* parent)
    : ByteTextBox(text, parent), view_(new ReceptionView(*this, marks_)) {
    // A named child, so that a test can see when the next showing falls.
    nextShowing_.setParent(this);
    nextShowing_.setObjectName(QStringLiteral("next showing"));
    nextShowing_.setSingleShot(true);
    connect(&nextShowing_, &QTimer::timeout, this, &ReceptionArea::showPending);
    view_->hide();
    // The text set anew takes its marks with it.
    connect(this, &ByteTextBox::textChanged, this, [this] {
        if (!modes_.any()) return;
        marks_.clear();
        view_->setModes(modes_, 0, 0);
    });
}

void ReceptionArea::appendByte(unsigned char byte) {
    appendUnshown(char(byte));
    if (modes_.any()) marks_.received(store().size() - 1, char(byte));
    scheduleShowing();
}

void ReceptionArea::appendSent(QByteArrayView bytes) {
    if (!modes_.sent || bytes.isEmpty()) return;
    marks_.sent(store().size(), bytes);
    scheduleShowing();
}

void ReceptionArea::scheduleShowing() {
    if (nextShowing_.isActive()) return;
    const qint64 interval = 1000 / showsPerSecond;
    const qint64 sinceShown = shown_.isValid() ? shown_.elapsed() : interval;
    nextShowing_.start(int(std::max<qint64>(displayFrameMs(this), interval - sinceShown)));
}

void ReceptionArea::showPending() {
    shown_.start();
    if (modes_.any()) {
        // The box lies under the view: it takes the bytes in, the view shows them.
        takeInText();
        view_->takeIn();
        return;
    }
    // A view at the end follows what comes in, as a terminal's does; one the
    // user has scrolled back stays where it is.
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const qint64 from = shownSize();
    takeInText();
    if (following) bar->setValue(bar->maximum());
    updateAppended(from);
}

void ReceptionArea::setModes(ReceptionModes modes) {
    const bool was = modes_.any();
    if (!modes.any()) {
        if (!was) return;
        modes_ = modes;
        // Back to the box: the caret on the view's caret byte, the view's
        // top byte's row on top.
        const qint64 caret = view_->caretByte(), top = view_->topByte();
        const bool atEnd = isAtEnd(view_->verticalScrollBar());
        const bool focused = view_->hasFocus();
        setFocusProxy(nullptr);
        view_->hide();
        marks_.clear();
        select(caret, caret);
        verticalScrollBar()->setValue(atEnd ? verticalScrollBar()->maximum()
                                            : int(std::min<qint64>(store().rowOf(top), INT_MAX)));
        if (focused) setFocus();
        return;
    }
    const qint64 caret = was ? view_->caretByte() : caretPosition();
    const qint64 top = was ? view_->topByte() : store().rowStart(verticalScrollBar()->value());
    // A view at the end goes on following what comes in.
    const bool atEnd = isAtEnd(was ? view_->verticalScrollBar() : verticalScrollBar());
    if (modes_.sent && !modes.sent) marks_.clearSent();
    modes_ = modes;
    // Laid out at its size, so that the top row goes where it fits.
    view_->setGeometry(rect());
    view_->setModes(modes, caret, top);
    if (atEnd) view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    if (was) return;
    const bool focused = hasFocus();
    view_->show();
    view_->raise();
    setFocusProxy(view_);
    if (focused) view_->setFocus();
}

void ReceptionArea::resizeEvent(QResizeEvent* event) {
    ByteTextBox::resizeEvent(event);
    view_->setGeometry(rect());
}

void ReceptionArea::addViewMenu(QMenu& menu) {
    QMenu* view = menu.addMenu(QStringLiteral("Affichage"));
    const auto entry = [this, view](const QString& text, bool ReceptionModes::*mode) {
        QAction* action = view->addAction(text);
        action->setCheckable(true);
        action->setChecked(modes_.*mode);
        connect(action, &QAction::toggled, this, [this, mode](bool on) {
            ReceptionModes modes = modes_;
            modes.*mode = on;
            setModes(modes);
        });
    };
    entry(QStringLiteral("Hexadécimal"), &ReceptionModes::hex);
    entry(QStringLiteral("Horodatage"), &ReceptionModes::stamps);
    entry(QStringLiteral("Octets envoyés"), &ReceptionModes::sent);
    view->addSeparator();
    view->addAction(QStringLiteral("Pause qui commence une ligne…"), this, &ReceptionArea::askGap);
}

void ReceptionArea::askGap() {
    bool ok = false;
    const int gap = QInputDialog::getInt(
        this, QStringLiteral("Affichage"),
        QStringLiteral("Entre deux octets reçus, une pause de plus de tant de millisecondes "
                       "commence une ligne (les octets déjà reçus gardent leurs lignes) :"),
        marks_.gapMs(), 1, 60000, 1, &ok);
    if (ok) marks_.setGapMs(gap);
}

bool ReceptionArea::writeShown(const std::function<bool(const QByteArray&)>& write) const {
    if (modes_.any()) return view_->writeShown(write);
    for (qint64 at = 0; at < store().size(); at += writePiece)
        if (!write(shownText(store().bytes(at, writePiece)).toUtf8())) return false;
    return true;
}
