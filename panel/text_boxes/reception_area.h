// The reception area: received bytes and the user's typing in one byte text
// box. A received byte is in the text at once and on screen at the next
// showing; the user may edit the text like any box's, received bytes
// included.
#pragma once

#include "byte_text_box.h"

#include <QElapsedTimer>
#include <QTimer>

class ReceptionArea : public ByteTextBox {
    Q_OBJECT

  public:
    ReceptionArea(const QString& text, QWidget* parent);

    // Adds one byte after the end of the whole text, whatever the caret. It
    // is in the text at once and on screen at the next showing, within
    // 1/10 s; a view showing the last row then moves on to the new last row.
    void appendByte(unsigned char byte);

  private:
    void showPending();

    QTimer nextShowing_;
    QElapsedTimer shown_; // since the last showing
};
