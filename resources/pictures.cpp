/*
 * Loads each picture and icon from its path in Qt's compiled-in resources.
 */
#include "pictures.h"

QPixmap connectorPicture() {
    return QPixmap(QStringLiteral(":/connector.jpg"));
}
QIcon panelIcon() {
    return QIcon(QStringLiteral(":/tavrell.ico"));
}
QIcon warningIcon() {
    return QIcon(QStringLiteral(":/warning.ico"));
}
