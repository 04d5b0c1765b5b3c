// A scroll bar repainted only when its picture changes. Every received line
// changes the reception area's range and value; once the handle is at its
// least length and at the end, the picture stays the same, and drawing the
// style's gradients again for it cost as much as drawing the new text.
#pragma once

#include <QScrollBar>
#include <optional>

class SteadyScrollBar : public QScrollBar {
  public:
    SteadyScrollBar(Qt::Orientation orientation, QWidget* parent);

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // What a change of range, value or steps can change in the picture: the
    // handle, and the arrows that show whether the bar can move on.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void repaintIfChanged();

    // What the screen shows, or will at the repaint asked for; none when
    // that is not known.
    std::optional<Look> shown_;
    bool comparing_ = false; // a comparison is queued
};
