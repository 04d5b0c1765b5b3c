/*
 * Builds modal Qt message boxes on the stack and runs each one with exec, which returns once the
 * user has closed it.
 */
#include "message_box.h"

#include <QMessageBox>
#include <QPushButton>

void showMessageBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavrell"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool askInMessageBox(QWidget* parent, const QString& text, const QString& goOn) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavrell"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* chosen = box.addButton(goOn, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(chosen);
    box.exec();
    // Any way out other than the goOn button gives false.
    return box.clickedButton() == chosen;
}
