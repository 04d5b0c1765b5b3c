/*
 * Saves the reception to a file the user names, either as the received bytes as stored or as the
 * text as the area shows it. Both go through saveAs(), which opens a QSaveFile and hands a write
 * callback to the given writer. It commits only when every piece was written in full, so a failed
 * save leaves the target file as it was, and the user is told why.
 */
#include "reception_save.h"

#include "common/panel_services.h"
#include "reception_area.h"

#include <QSaveFile>
#include <functional>

namespace {

// Written in pieces, so that a long text needs no second copy in memory.
constexpr qint64 pieceLength = 1 << 20;

QString failure(const QSaveFile& file) {
    const QString name = QStringLiteral("« %1 »").arg(file.fileName());
    // Turns the QSaveFile error into a message for the user; any other error gives the general
    // write failure.
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return QStringLiteral("La réception n'a pas été enregistrée : le disque est plein (%1).")
            .arg(name);
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("La réception n'a pas été enregistrée : impossible d'écrire %1 "
                              "(droits insuffisants ou dossier absent).")
            .arg(name);
    default:
        return QStringLiteral("La réception n'a pas été enregistrée : erreur d'écriture de %1.")
            .arg(name);
    }
}

// Asks for a name and writes what `writeAll` gives it there.
void saveAs(const PanelServices& services,
            const std::function<bool(const std::function<bool(const QByteArray&)>&)>& writeAll) {
    // Without a file chooser, nothing is asked or written; an empty name writes nothing either.
    if (!services.chooseSaveFileName) return;
    const QString name = services.chooseSaveFileName(QString(), QString());
    if (name.isEmpty()) return;
    QSaveFile file(name);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        writeAll([&file](const QByteArray& piece) { return file.write(piece) == piece.size(); });
    if (written && file.commit()) return;
    // What was written is dropped, and the target file keeps its former content.
    const QString message = failure(file);
    file.cancelWriting();
    services.showMessage(message);
}

} // namespace

void saveReception(const ReceptionArea& area, const PanelServices& services) {
    saveAs(services, [&area](const std::function<bool(const QByteArray&)>& write) {
        const ByteStore& store = area.store();
        // 2.5 MiB stored goes out as pieces starting at 0, 1 and 2 MiB.
        for (qint64 at = 0; at < store.size(); at += pieceLength)
            if (!write(store.bytes(at, pieceLength))) return false;
        return true;
    });
}

void saveShownReception(const ReceptionArea& area, const PanelServices& services) {
    saveAs(services, [&area](const std::function<bool(const QByteArray&)>& write) {
        return area.writeShown(write);
    });
}
