#include "wireshark_view.h"

#include "common/panel_services.h"
#include "marks/record_mark.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace {

const QString program = QStringLiteral("wireshark");

// In the runtime folder (XDG_RUNTIME_DIR), the user's alone; a new name each
// time, since an earlier Wireshark may still hold the last.
QString makeFifo(int number) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    const QString path = QDir(folder).filePath(QStringLiteral("tavrell-ligne-%1-%2.fifo")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(number));
    QFile::remove(path);
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

} // namespace

WiresharkView::WiresharkView(const PanelServices& services, RecordMark& mark, QObject* parent)
    : QObject(parent), services_(services), mark_(mark) {
    connect(&mark_, &RecordMark::stateRead, this, &WiresharkView::stateRead);
}

WiresharkView::~WiresharkView() {
    for (const QString& fifo : fifos_) QFile::remove(fifo);
}

void WiresharkView::addMenuEntry(QMenu& menu) {
    if (!services_.line.canRecord()) return;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        menu.addAction(QStringLiteral("Voir la ligne dans Wireshark (à installer : "
                                      "sudo apt install wireshark)"))
            ->setEnabled(false);
        return;
    }
    menu.addAction(QStringLiteral("Voir la ligne dans Wireshark"), this, &WiresharkView::start);
}

void WiresharkView::start() {
    const QString fifo = makeFifo(int(fifos_.size()) + 1);
    if (fifo.isEmpty()) {
        services_.showMessage(
            QStringLiteral("Wireshark n'est pas lancé : impossible de créer "
                           "la FIFO dans le dossier d'exécution (%1).")
                .arg(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
        return;
    }
    fifos_ << fifo;
    // The record first: it waits for no reader, and opens the FIFO once
    // Wireshark does.
    const bool recording = services_.line.RECORD(QFile::encodeName(fifo)) == 1;
    watching_ = recording;
    mark_.setWatchedLive(recording);
    mark_.readState();
    if (!recording) {
        services_.showMessage(
            QStringLiteral("Wireshark n'est pas lancé : la ligne ne peut pas être enregistrée "
                           "dans « %1 ».")
                .arg(fifo));
        return;
    }
    if (!QProcess::startDetached(program, {QStringLiteral("-k"), QStringLiteral("-i"), fifo}))
        services_.showMessage(
            QStringLiteral("Wireshark n'a pas pu être lancé ; la ligne est enregistrée dans "
                           "« %1 » pour qui la lit.")
                .arg(fifo));
}

// Wireshark closed: the FIFO's record, stopped with no reader (EPIPE) and no
// file beside it (whose state would show), is ended, as the user meant.
void WiresharkView::stateRead(int16_t state) {
    if (!watching_ || state > 0) return;
    watching_ = false;
    mark_.setWatchedLive(false);
    if (state != -EPIPE) return;
    services_.line.RECORD(QByteArray());
    mark_.readState();
}
