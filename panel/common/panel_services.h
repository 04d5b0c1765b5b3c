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
// Waits for the next window event (a tick at the latest), then runs every
// pending one.
void waitForWindowEvents();

struct PanelServices {
    LineIO& line;
    // Shows a message and returns when the user has closed it.
    std::function<void(const QString&)> showMessage;
    // Runs every pending window event, then returns.
    std::function<void()> pumpEvents;
    // The file-open dialog: the chosen name, whatever the dialog gives.
    std::function<QString()> chooseFileName;
    // The file-save dialog, proposing `name` and listing the files `filter`
    // names (each empty for none): the chosen name, empty when the user gave
    // none. The dialog asks before it gives the name of a file that exists.
    std::function<QString(const QString& name, const QString& filter)> chooseSaveFileName = {};
    // The file-open dialog listing the files `filter` names: the chosen name,
    // empty when the user gave none.
    std::function<QString(const QString& filter)> chooseFileNameOf = {};
    // Shows `text` with a button `goOn` and "Annuler": whether the user
    // chose to go on.
    std::function<bool(const QString& text, const QString& goOn)> askToGoOn = {};
    // Waits for the next window event, then runs every pending one; used
    // while a file's line goes out in pieces. Empty: does not wait.
    std::function<void()> waitEvents = {};

    // The program's own: a modal message box titled "Tavrell", the
    // application's event processing, and the platform's file dialogs.
    static PanelServices standard(LineIO& line, QWidget*& window);
};
