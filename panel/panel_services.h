// What the window needs from outside: the libraries, the message box, the
// event pump and the file dialogs. Tests replace any of them.
#pragma once

#include "line_io.h"

#include <QString>
#include <functional>

class QWidget;

// The event pump: every pending window event, the ticks that fell due
// included.
void pumpWindowEvents();

struct PanelServices {
    LineIO& line;
    // Shows a message and returns when the user has closed it.
    std::function<void(const QString&)> showMessage;
    // Runs every pending window event, then returns.
    std::function<void()> pumpEvents;
    // The file-open dialog: the chosen name, whatever the dialog gives.
    std::function<QString()> chooseFileName;
    // The file-save dialog for the received text: the chosen name, empty
    // when the user gave none.
    std::function<QString()> chooseSaveFileName = {};

    // The program's own: a modal message box titled "Tavrell", the
    // application's event processing, and the platform's file dialogs.
    static PanelServices standard(LineIO& line, QWidget*& window);
};
