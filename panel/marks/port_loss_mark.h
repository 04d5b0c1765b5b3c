// A small mark at the left end under TxtRecu, "COMn perdu", shown once the
// port the window opened is found gone (the far end vanished, an adapter
// pulled): the library then acts as with no port open, so sending does
// nothing and nothing comes, and the buttons cannot tell. It stays until a
// port is opened, by the window or by the library's reconnecting. Whether
// the port is open is read on a timer of its own, once a second, never in
// the ticks; the tip describes the port (PORTINFO) when it is about to show.
#pragma once

#include "line_io.h"

#include <QWidget>

class QLabel;
class QTimer;

class PortLossMark final : public QWidget {
    Q_OBJECT

  public:
    PortLossMark(LineIO& line, QWidget* parent);

    // The window's OPENCOM answered `opened`: a port opened hides the mark
    // and is watched from now on; none leaves the mark as it is.
    void opened(int16_t opened);
    // The window closed the port: closing is no loss.
    void closed();
    // Reads whether the watched port is still open, and shows a loss.
    void readState();
    // No more readings from the timer: the window is closing.
    void stopReading();
    // Keeps the mark's left end at `left`, its top at `top`, and its picture
    // `height` high.
    void placeLeftEndAt(int left, int top, int height);

  protected:
    bool event(QEvent* event) override;

  private:
    LineIO& line_;
    QTimer* timer_;
    QLabel* picture_;
    QLabel* text_;
    int16_t watched_ = 0; // the port the window opened, until it closes it
    // Whether the library said it open: an older library, without PORTOPEN,
    // never does, and then no loss is shown.
    bool seenOpen_ = false;
    int16_t lost_ = 0;
    int height_ = 16;
};
