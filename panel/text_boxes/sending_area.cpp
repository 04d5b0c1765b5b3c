#include "sending_area.h"

#include "eight_bit_text.h"
#include "line_breaks.h"

SendingArea::SendingArea(const QString& text, QWidget* parent) : ByteTextBox(text, parent) {
    // A box one row high has no room for a sideways bar: the view follows
    // the caret.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAcceptDrops(true);
    setUndoable();
}

QByteArray SendingArea::bytesToSend() const {
    return withCrLfBreaks(store().bytes(0, store().size()));
}

QByteArray SendingArea::bytesOfTypedText(const QString& text) const {
    return bytesOfShownText(withLineFeedBreaks(text));
}
