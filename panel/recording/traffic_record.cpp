/*
 * Starts and stops the window's own recording of the line's traffic through the library's RECORD
 * call, which returns 1 on success and stops a record when given an empty name. start has the
 * library record under a fresh hidden name in the chosen folder, then renames that file onto the
 * chosen name; if the rename fails, the record is stopped and the fresh file removed. fileName_
 * holds the chosen name only while the window's own record runs. The RecordMark is given that name
 * and rereads the state after each change, and recording() counts fileName_ only together with a
 * positive mark state.
 */
#include "traffic_record.h"

#include "common/panel_services.h"
#include "marks/record_mark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// A name in the folder of `name` that nothing has: hidden, and random, so
// that nobody else takes it in the instant before the record does.
QString freshNameBeside(const QString& name) {
    const QFileInfo chosen(name);
    QString fresh;
    // Tries again until the name is neither an existing entry nor a link: exists() reports false
    // for a dangling link, so isSymLink is checked too. The random part is 16 hex digits padded
    // with zeros, as in ".a.pcapng.<16 digits>.part" for "a.pcapng".
    do {
        fresh = chosen.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(chosen.fileName())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    } while (QFileInfo(fresh).exists() || QFileInfo(fresh).isSymLink());
    return fresh;
}

} // namespace

TrafficRecord::TrafficRecord(const PanelServices& services, RecordMark& mark, QObject* parent)
    : QObject(parent), services_(services), mark_(mark) {}

void TrafficRecord::addMenuEntries(QMenu& menu) {
    if (!services_.line.canRecord()) return;
    const bool running = recording();
    QString startText = QStringLiteral("Enregistrer le trafic de la ligne…");
    // A negative mark state is a record that stopped on an error; its negation is passed to
    // recordErrorText for the reason shown in the entry.
    if (mark_.state() < 0)
        startText += QStringLiteral(" (arrêté : %1)").arg(recordErrorText(-mark_.state()));
    menu.addAction(startText, this, &TrafficRecord::start);
    menu.addAction(QStringLiteral("Arrêter l'enregistrement"), this, &TrafficRecord::stop)
        ->setEnabled(running);
}

bool TrafficRecord::recording() {
    // The state is read again first, so a record the library ended on its own counts as stopped
    // even while fileName_ still names it.
    mark_.readState();
    return !fileName_.isEmpty() && mark_.state() > 0;
}

void TrafficRecord::start() {
    // Without a save dialog service, nothing starts.
    if (!services_.chooseSaveFileName) return;
    const QString name =
        services_.chooseSaveFileName(recordFileNameAt(QDateTime::currentDateTime()),
                                     QStringLiteral("Enregistrements pcapng (*.pcapng)"));
    if (name.isEmpty()) return;
    const auto cannotReplace = [this, &name] {
        services_.showMessage(
            QStringLiteral("Le trafic de la ligne n'est pas enregistré : impossible de "
                           "remplacer « %1 ».")
                .arg(name));
    };
    // The dialog has asked the user before giving the name of a file that
    // exists; a dangling link counts as one, and is replaced itself.
    if (QFileInfo(name).isDir()) return cannotReplace();
    // The fresh name is in the chosen file's folder, so std::rename moves the record onto the
    // chosen name in one step, replacing a file that is there.
    const QString fresh = freshNameBeside(name);
    const bool recording = services_.line.RECORD(QFile::encodeName(fresh)) == 1;
    const bool moved =
        recording && std::rename(QFile::encodeName(fresh), QFile::encodeName(name)) == 0;
    // A record that started but could not be moved is stopped and its hidden file removed, so no
    // record runs under a name the window does not know.
    if (recording && !moved) {
        services_.line.RECORD(QByteArray());
        QFile::remove(fresh);
    }
    // A record that ran before is stopped either way.
    fileName_ = moved ? name : QString();
    // The mark gets an empty name when nothing was moved, then reads the library's state again so
    // the menu shows it.
    mark_.setFileName(fileName_);
    mark_.readState();
    // RECORD refusing the fresh name is reported as a write failure; a failed move is reported as
    // a failure to replace.
    if (!recording)
        services_.showMessage(
            QStringLiteral("Le trafic de la ligne n'est pas enregistré : impossible d'écrire "
                           "« %1 » (droits insuffisants ou dossier absent).")
                .arg(name));
    else if (!moved)
        cannotReplace();
}

// fileName_ is cleared before RECORD is called; RECORD with an empty name returns 1 only when the
// file was written whole, and otherwise the message names the file.
void TrafficRecord::stop() {
    const QString name = fileName_;
    fileName_.clear();
    mark_.setFileName(QString());
    const bool whole = services_.line.RECORD(QByteArray()) == 1;
    mark_.readState();
    if (!whole)
        services_.showMessage(QStringLiteral("L'enregistrement est arrêté, mais « %1 » n'a pas "
                                             "pu être écrit en entier.")
                                  .arg(name));
}

// Unlike stop, this shows no message and does not touch the mark; it acts only while the window's
// own record runs.
void TrafficRecord::stopAtClose() {
    if (fileName_.isEmpty()) return;
    fileName_.clear();
    services_.line.RECORD(QByteArray());
}

// The time includes seconds, so records started in different seconds are offered different names.
QString recordFileNameAt(const QDateTime& time) {
    return QStringLiteral("trafic-") + time.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".pcapng");
}
