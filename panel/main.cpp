/*
 * Applies the process settings before the QApplication exists, then Qt's French, then builds the
 * TestCom window over the library line.
 */
#include "library_line_io.h"
#include "message_box.h"
#include "process_settings.h"
#include "qt_french.h"
#include "test_com.h"

#include <QApplication>

int main(int argc, char** argv) {
    applyProcessSettings();
    QApplication app(argc, argv);
    installQtFrench();

    QWidget* window = nullptr;
    // window is captured by reference, so messages shown before the panel exists get a null parent
    // and later ones get the panel.
    LibraryLineIO line([&window](const QString& text) { showMessageBox(window, text); });
    TestCom panel(PanelServices::standard(line, window));
    window = &panel;
    panel.startUp();
    panel.show();
    return app.exec();
}
