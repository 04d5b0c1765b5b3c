// "Enregistrer le trafic de la ligne…" and "Arrêter l'enregistrement" in
// TxtRecu's context menu: the library records the line's traffic (bytes both
// ways, line changes, breaks, losses) to a file Wireshark reads. The library
// never writes over a file and puts its record beside one that is there: the
// record starts under a fresh name and is moved onto the chosen one, which
// the user agreed to replace in the save dialog if it was there. A library
// older than the record has neither entry.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QMenu;
class RecordMark;
struct PanelServices;

class TrafficRecord final : public QObject {
    Q_OBJECT

  public:
    TrafficRecord(const PanelServices& services, RecordMark& mark, QObject* parent);

    // Adds the two entries, the stop enabled only while the window's own
    // record runs, and the reason in the first when a record stopped on an
    // error.
    void addMenuEntries(QMenu& menu);
    // Stops the window's own record, if one runs, once the port is closed,
    // so that the file ends whole with the close in it.
    void stopAtClose();

  private:
    void start();
    void stop();
    bool recording();

    const PanelServices& services_;
    RecordMark& mark_;
    QString fileName_; // of the window's own record; empty when none
};

// The name the save dialog proposes for a record started at `time`, e.g.
// "trafic-2026-12-13-230512.pcapng".
QString recordFileNameAt(const QDateTime& time);
