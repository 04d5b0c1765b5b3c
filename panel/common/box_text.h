#pragma once

#include <QString>

class QLineEdit;

// Sets a single-line box's text with the start in view: QLineEdit leaves the
// cursor at the end, so a box narrower than its text would show the tail.
void setBoxText(QLineEdit* box, const QString& text);
