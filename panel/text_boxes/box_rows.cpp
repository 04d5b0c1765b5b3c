/*
 * Helpers shared by the byte text box and the reception's view: scroll bars that are always on and
 * repaint only on a changed picture, one-line layouts, scrolling that moves pixels and repaints
 * only the rows brought in, and Qt's own menu wording.
 */
#include "box_rows.h"

#include "steady_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QTextLayout>
#include <QWidget>
#include <cstdlib>

void steadyScrollBars(QAbstractScrollArea* area) {
    area->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, area));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The area's private slot reacts to each range change; once it is disconnected, a range change
    // no longer reaches the area.
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), area,
                            SLOT(_q_showOrHideScrollBars()));
}

QTextLayout* layOutRow(const QString& text, const QFont& font) {
    // The caller owns the returned layout.
    auto* layout = new QTextLayout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

void scrollRows(QWidget* viewport, int dx, int dy, int pitch, int margin) {
    const QRect view = viewport->rect();
    const qint64 down = qint64(dy) * pitch;
    // A move as large as the view keeps nothing, so all of it is repainted. The product is taken
    // in 64 bits: dy 3 with pitch 16 gives 48 pixels.
    if (std::abs(dx) >= view.width() || std::abs(down) >= view.height()) {
        viewport->update();
        return;
    }
    viewport->scroll(dx, int(down));
    if (dy == 0) return;
    // The rows that come into view reach a row further in, and no row is
    // drawn in the top margin, where the move brought a row's foot.
    const int shown = int(std::abs(down)) + pitch;
    viewport->update(0, dy < 0 ? view.height() - shown : 0, view.width(), shown);
    viewport->update(0, 0, view.width(), margin + pitch);
}

QString qtMenuText(const char* text, QKeySequence::StandardKey key) {
    // The QWidgetTextControl context gives the same words as Qt's text box menus; the shortcut
    // follows a tab, where menus show it.
    QString name = QCoreApplication::translate("QWidgetTextControl", text);
    if (key != QKeySequence::UnknownKey)
        name += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return name;
}
