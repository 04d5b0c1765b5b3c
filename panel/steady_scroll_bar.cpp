#include "steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void SteadyScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange || !painted_) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Changes come in steps (a longer range, then the value moved to its
    // new end), and the steps between may look different: the picture is
    // compared once they are all made.
    if (comparing_) return;
    comparing_ = true;
    QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged() {
    comparing_ = false;
    if (look() != *painted_) update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    painted_ = look();
    QScrollBar::paintEvent(event);
}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}
