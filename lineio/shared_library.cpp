#include "shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(QString fileName, Report report)
    : fileName_(std::move(fileName)), report_(std::move(report)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

void* SharedLibrary::routine(const char* name) {
    if (!loadTried_) {
        loadTried_ = true;
        handle_ = dlopen(fileName_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            reportOnce(QStringLiteral("Bibliothèque %1 introuvable : %2\nSes routines ne font rien.")
                           .arg(fileName_, QString::fromLocal8Bit(dlerror())));
    }
    if (!handle_) return nullptr;
    void* address = dlsym(handle_, name);
    if (!address)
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
