#include "library_line_io.h"
#include "message_box.h"
#include "test_com.h"

#include <QApplication>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The 1 ms timers tick late by the thread's timer slack (50 us by
    // default); as precise as the system allows.
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);

    QWidget* window = nullptr;
    LibraryLineIO line([&window](const QString& text) { showMessageBox(window, text); });
    TestCom panel(PanelServices::standard(line, window));
    window = &panel;
    panel.startUp();
    panel.show();
    return app.exec();
}
