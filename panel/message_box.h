#pragma once

#include <QString>

class QWidget;

// A modal box with the text, one OK button and no icon, titled "Tavrell".
// While it is open the window's timers keep ticking.
void showMessageBox(QWidget* parent, const QString& text);
