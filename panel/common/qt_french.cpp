/*
 * Loads Qt's own French translation from Qt's translations folder and installs it
 * application-wide, or deletes it when the file cannot be loaded.
 */
#include "qt_french.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installQtFrench() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
