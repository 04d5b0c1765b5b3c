// "Enregistrer la réception…": the reception area's text written as the
// bytes it stands for (control codes as themselves, not their symbols) to a
// file the user names; sent bytes and stamps are never in it.
// "Enregistrer ce qui est affiché…": the text as the area shows it, in any
// view (UTF-8, a line per row). The bytes go to a temporary file renamed over
// the chosen one once whole, so no file is ever left half-written; a failure
// says why in the message box and leaves the window as it was.
#pragma once

class ReceptionArea;
struct PanelServices;

void saveReception(const ReceptionArea& area, const PanelServices& services);
void saveShownReception(const ReceptionArea& area, const PanelServices& services);
