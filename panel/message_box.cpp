/*
 * Runs the box's own modal event loop until the user closes it.
 */
#include "message_box.h"

#include <QMessageBox>

void showMessageBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavrell"), text, QMessageBox::Ok, parent);
    box.exec();
}
