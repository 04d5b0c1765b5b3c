#include "pictures.h"

QPixmap connectorPicture() { return QPixmap(QStringLiteral(":/connector.jpg")); }
QIcon windowIcon() { return QIcon(QStringLiteral(":/tavrell.ico")); }
QIcon warningIcon() { return QIcon(QStringLiteral(":/warning.ico")); }
