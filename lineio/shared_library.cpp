#include "shared_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>

namespace {

// LD_LIBRARY_PATH first, so that another build can be tried; then beside the
// program (build tree) and the installed library folder; then the system's
// own paths.
// Searched here rather than left to the program's run path, which dlopen
// does not see when a sanitizer stands between.
QStringList candidatePaths(const QString& fileName) {
    QStringList paths;
    const QString searchPath = qEnvironmentVariable("LD_LIBRARY_PATH");
    for (const QString& dir : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        paths << QDir(dir).filePath(fileName);
    const QString programDir = QCoreApplication::applicationDirPath();
    paths << QDir(programDir).filePath(fileName)
          << QDir(programDir).filePath(QStringLiteral(TAVRELL_LIBRARIES_FROM_PROGRAM "/") +
                                       fileName);
    paths.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    paths << fileName;
    return paths;
}

} // namespace

SharedLibrary::SharedLibrary(QString fileName, Report report)
    : fileName_(std::move(fileName)), report_(std::move(report)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

void* SharedLibrary::routine(const char* name, bool reportMissing) {
    if (!loadTried_) {
        loadTried_ = true;
        for (const QString& path : candidatePaths(fileName_)) {
            handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) break;
        }
        if (!handle_)
            reportOnce(
                QStringLiteral("Bibliothèque %1 introuvable : %2\nSes routines ne font rien.")
                    .arg(fileName_, QString::fromLocal8Bit(dlerror())));
    }
    if (!handle_) return nullptr;
    void* address = dlsym(handle_, name);
    if (!address && reportMissing)
        reportOnce(QStringLiteral("Routine %1 absente de la bibliothèque %2.\nElle ne fait rien.")
                       .arg(QLatin1String(name), fileName_));
    return address;
}

void SharedLibrary::reportOnce(const QString& message) {
    if (reported_) return;
    // Marked first: the report may show a modal box while timers keep calling.
    reported_ = true;
    if (report_) report_(message);
}
