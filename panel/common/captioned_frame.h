// A frame whose caption sits on its top line, as on the designed window: the
// line runs at half the caption's height, so children placed from the
// frame's top left stand below it. QGroupBox's own look puts the line under
// the caption, where the first row of children would cover it.
#pragma once

#include <QGroupBox>

class CaptionedFrame : public QGroupBox {
  public:
    CaptionedFrame(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
