// The sending area, "Emission d'une chaine": a byte text box whose text goes
// out as it is held, its line breaks as CR LF. Text pasted or dropped from
// the reception area gives back the bytes it shows; a line end typed or
// pasted from elsewhere is a line break.
#pragma once

#include "byte_text_box.h"

class SendingArea : public ByteTextBox {
    Q_OBJECT

  public:
    SendingArea(const QString& text, QWidget* parent);

    // The whole text as the line takes it.
    QByteArray bytesToSend() const;

  protected:
    QByteArray bytesOfTypedText(const QString& text) const override;
};
