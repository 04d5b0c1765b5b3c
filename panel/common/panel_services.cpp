/*
 * Supplies the standard services. Each lambda captures the window pointer by reference, so it uses
 * whatever widget that pointer holds when it is called, not when the services are built.
 */
#include "panel_services.h"

#include "message_box.h"

#include <QCoreApplication>
#include <QFileDialog>

void pumpWindowEvents() {
    QCoreApplication::processEvents();
}

void waitForWindowEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

PanelServices PanelServices::standard(LineIO& line, QWidget*& window) {
    // Aggregate order follows the struct's fields; the caller's window pointer and line must
    // outlive what is returned.
    return {line,
            [&window](const QString& text) { showMessageBox(window, text); },
            pumpWindowEvents,
            [&window] { return QFileDialog::getOpenFileName(window); },
            [&window](const QString& name, const QString& filter) {
                return QFileDialog::getSaveFileName(window, QString(), name, filter);
            },
            [&window](const QString& filter) {
                return QFileDialog::getOpenFileName(window, QString(), QString(), filter);
            },
            [&window](const QString& text, const QString& goOn) {
                return askInMessageBox(window, text, goOn);
            },
            waitForWindowEvents};
}
