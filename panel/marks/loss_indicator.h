// A small mark beside TxtRecu, shown while the line has lost bytes or seen
// errors since the port was opened, with the counts in its tip. Without it a
// driver's full buffers drop bytes where nobody sees it. The counts are read
// on a timer of its own, once a second, and when the tip is about to show:
// never in the receiver's ticks, whose calls stay as they were.
#pragma once

#include "line_io.h"

#include <QLabel>

class QTimer;

class LossIndicator final : public QLabel {
    Q_OBJECT

  public:
    LossIndicator(LineIO& line, QWidget* parent);

    // Reads the counts; the mark shows while one of them is not 0.
    void readCounts();
    // No more readings from the timer: the window is closing.
    void stopReading();

  protected:
    bool event(QEvent* event) override;

  private:
    LineIO& line_;
    QTimer* timer_;
};

// The tip for these counts, in French, one count a line.
QString lineErrorsText(const LineErrors& errors);
