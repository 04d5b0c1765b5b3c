// The reception area: received bytes and the user's typing in one byte text
// box. A received byte is in the text at once and on screen at the next
// showing; the user may edit the text like any box's, received bytes
// included.
//
// Its "Affichage" menu shows the same bytes as engineers read a line
// (ReceptionView, over the box): in hexadecimal, with stamps, with what the
// window sent. With every entry off nothing of it is kept or run. While one
// is on the marks are kept (ReceptionMarks): stamps from the first byte read
// after it came on, sent bytes while "Octets envoyés" is on; they go with
// the text when it is set anew ("Recevoir Code", "Recevoir une chaine"), and
// when every entry is off again.
#pragma once

#include "byte_text_box.h"
#include "reception_marks.h"
#include "reception_view.h"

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
    // Bytes the window sent now: shown among the received ones while
    // "Octets envoyés" is on, never in the text.
    void appendSent(QByteArrayView bytes);

    ReceptionModes modes() const { return modes_; }
    // Shows the view for `modes` (keeping the caret's and the top row's
    // bytes in view), or the box itself with none on.
    void setModes(ReceptionModes modes);
    // Where a stamp's time comes from (milliseconds since the epoch).
    void setClock(ReceptionMarks::Clock clock) { marks_.setClock(std::move(clock)); }
    const ReceptionMarks& marks() const { return marks_; }
    ReceptionView* view() const { return view_; }
    // The "Affichage" submenu.
    void addViewMenu(QMenu& menu);
    // The text as shown, in pieces, to `write` until it returns false.
    bool writeShown(const std::function<bool(const QByteArray&)>& write) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void scheduleShowing();
    void showPending();
    void askGap();

    QTimer nextShowing_;
    QElapsedTimer shown_; // since the last showing
    ReceptionModes modes_;
    ReceptionMarks marks_;
    ReceptionView* view_;
};
