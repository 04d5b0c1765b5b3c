#include "steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void SteadyScrollBar::sliderChange(SliderChange) {
    // Changes come in steps (a longer range, then the value moved to its
    // new end), and the steps between may look different: the picture is
    // compared once they are all made.
    if (comparing_) return;
    comparing_ = true;
    QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged() {
    comparing_ = false;
    const Look now = look();
    if (shown_ == now) return;
    shown_ = now;
    update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // A paint of another picture than the one asked for leaves the screen
    // unknown: a click repaints only the part it hit, right after moving the
    // handle; a resize moves the handle without a change of value.
    if (shown_ && look() != *shown_) shown_.reset();
}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}
