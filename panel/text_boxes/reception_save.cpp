#include "reception_save.h"

#include "common/panel_services.h"
#include "reception_area.h"

#include <QSaveFile>

namespace {

// Written in pieces, so that a long text needs no second copy in memory.
constexpr qint64 pieceLength = 1 << 20;

QString failure(const QSaveFile& file) {
    const QString name = QStringLiteral("« %1 »").arg(file.fileName());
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

} // namespace

void saveReception(const ReceptionArea& area, const PanelServices& services) {
    if (!services.chooseSaveFileName) return;
    const QString name = services.chooseSaveFileName(QString(), QString());
    if (name.isEmpty()) return;
    QSaveFile file(name);
    bool written = file.open(QIODevice::WriteOnly);
    const ByteStore& store = area.store();
    for (qint64 at = 0; written && at < store.size(); at += pieceLength) {
        const QByteArray piece = store.bytes(at, pieceLength);
        written = file.write(piece) == piece.size();
    }
    if (written && file.commit()) return;
    const QString message = failure(file);
    file.cancelWriting();
    services.showMessage(message);
}
