/*
 * Sets a box's text, then returns its cursor to the start.
 */
#include "box_text.h"

#include <QLineEdit>

void setBoxText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}
