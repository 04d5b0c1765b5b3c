/*
 * Sets the process up before the application exists, builds the library line whose message boxes
 * sit over the panel once it exists, then starts and shows the panel.
 */
#include "common/message_box.h"
#include "common/process_settings.h"
#include "common/qt_french.h"
#include "library_line_io.h"
#include "test_com.h"

#include <QApplication>

int main(int argc, char** argv) {
    applyProcessSettings();
    QApplication app(argc, argv);
    installQtFrench();

    QWidget* window = nullptr;
    // The lambda captures window by reference, so a message raised before the panel exists gets a
    // null parent, and any later one gets the panel.
    LibraryLineIO line([&window](const QString& text) { showMessageBox(window, text); });
    TestCom panel(PanelServices::standard(line, window));
    window = &panel;
    panel.startUp();
    panel.show();
    return app.exec();
}
