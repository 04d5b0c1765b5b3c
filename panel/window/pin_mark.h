// A filled circle as wide as its box, centred in it, with hard edges; the rest
// of the box is left unpainted, so the picture below shows around the circle.
#pragma once

#include <QColor>
#include <QWidget>

class PinMark : public QWidget {
  public:
    PinMark(QColor colour, QWidget* parent);
    QColor colour() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
};
