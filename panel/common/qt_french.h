// Qt's own texts (the standard entries of a text box's context menu, the
// file dialogs' buttons) in French, like the window's.
#pragma once

// Installs Qt's French translation in the running application, when the
// system has it.
void installQtFrench();
