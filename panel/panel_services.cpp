/*
 * The lambdas capture the window pointer by reference, so each call uses its current value, and
 * that pointer must outlive them.
 */
#include "panel_services.h"

#include "message_box.h"

#include <QCoreApplication>
#include <QFileDialog>

PanelServices PanelServices::standard(LineIO& line, QWidget*& window) {
    return {line, [&window](const QString& text) { showMessageBox(window, text); },
            [] { QCoreApplication::processEvents(); },
            [&window] { return QFileDialog::getOpenFileName(window); }};
}
