#pragma once

#include <QString>

class QWidget;

// A modal box with the text, one OK button and no icon, titled "Tavrell".
// While it is open the window's timers keep ticking.
void showMessageBox(QWidget* parent, const QString& text);
// The same box with a button `goOn` and "Annuler": true when the user chose
// `goOn`.
bool askInMessageBox(QWidget* parent, const QString& text, const QString& goOn);
