#include "reception_area.h"

#include "repaint_pacer.h"
#include "steady_scroll_bar.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

namespace {

// Characters in one display row: the cost of laying out the last row when a
// character is added.
constexpr int rowLength = 256;
// The user state of a block that goes on the line of the block before it.
constexpr int continuesLine = 1;
// A steady stream of received characters is shown this often: each showing
// costs about the same however few characters it brings (the newest row is
// laid out, painted and scrolled whole). A character after a quiet spell
// shows at the next frame.
constexpr int showsPerSecond = 10;

} // namespace

ReceptionArea::ReceptionArea(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    // The text box's own handler of paging with the bar, lost with the bar
    // it replaced.
    connect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this,
            SLOT(_q_verticalScrollbarActionTriggered(int)));
    setPlainText(text);
    // A named child, so that a test can see when the next showing falls.
    nextShowing_.setParent(this);
    nextShowing_.setObjectName(QStringLiteral("next showing"));
    nextShowing_.setSingleShot(true);
    connect(&nextShowing_, &QTimer::timeout, this, &ReceptionArea::showPending);
}

void ReceptionArea::appendCharacter(QChar character) {
    pending_ += character;
    if (nextShowing_.isActive()) return;
    const qint64 interval = 1000 / showsPerSecond;
    const qint64 sinceShown = shown_.isValid() ? shown_.elapsed() : interval;
    nextShowing_.start(int(std::max<qint64>(displayFrameMs(this), interval - sinceShown)));
}

void ReceptionArea::showPending() {
    shown_.start();
    // A view at the end follows what comes in, as a terminal's does; one the
    // user has scrolled back stays where it is. Typing Return scrolls only as
    // far as the caret's row, short of the bar's end, so the last row in view
    // counts as the end too.
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum() || lastRowInView();
    QTextCursor end(document());
    // One edit: the last row is laid out once for all of them. Inside it,
    // moving the cursor does not shape that row to find its x either.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    int rowUsed = end.block().length() - 1;
    QString run;
    const auto startRow = [&](int state) {
        end.insertText(run);
        run.clear();
        end.insertBlock();
        end.block().setUserState(state);
        rowUsed = 0;
    };
    for (QChar c : std::exchange(pending_, QString())) {
        if (c == u'\n') {
            startRow(-1);
            continue;
        }
        if (rowUsed >= rowLength) startRow(continuesLine);
        run += c;
        ++rowUsed;
    }
    end.insertText(run);
    end.endEditBlock();
    if (following) bar->setValue(bar->maximum());
}

bool ReceptionArea::lastRowInView() const {
    const QRectF last = blockBoundingGeometry(document()->lastBlock()).translated(contentOffset());
    return last.top() < viewport()->height();
}

void ReceptionArea::showScrollBarsAlways() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area's own handler of range changes, there to show or hide
    // a bar; with both always shown it has nothing to do.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
}

void ReceptionArea::setPlainText(const QString& text) {
    pending_.clear();
    nextShowing_.stop();
    // Rows are cut before the text goes in, so that no long line is laid out.
    QString rows;
    rows.reserve(text.size() + text.size() / rowLength);
    std::vector<bool> continuation; // per block
    continuation.push_back(false);
    qsizetype rowStart = 0;
    for (QChar c : text) {
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            rows += u'\n';
            continuation.push_back(false);
            rowStart = rows.size();
            continue;
        }
        if (rows.size() - rowStart == rowLength) {
            rows += u'\n';
            continuation.push_back(true);
            rowStart = rows.size();
        }
        rows += c;
    }
    QPlainTextEdit::setPlainText(rows);
    size_t index = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++index)
        if (index < continuation.size() && continuation[index]) block.setUserState(continuesLine);
}

QString ReceptionArea::toPlainText() const {
    return textBetween(0, document()->characterCount() - 1) + pending_;
}

QMimeData* ReceptionArea::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    auto* selected = new QMimeData;
    selected->setText(textBetween(selection.selectionStart(), selection.selectionEnd()));
    return selected;
}

QString ReceptionArea::textBetween(int start, int end) const {
    QString text;
    for (QTextBlock block = document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        // The break before this block lies inside the range.
        if (block.position() > start && block.userState() != continuesLine) text += u'\n';
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        text += block.text().mid(from, to - from);
    }
    // A line break typed with Shift+Return is one inside a block.
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
