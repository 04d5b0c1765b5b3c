// "Voir la ligne dans Wireshark" in TxtRecu's context menu: the library
// records the line into a FIFO of the user's runtime folder, which a
// Wireshark started here reads live. The record's live output runs beside
// the file of "Enregistrer le trafic de la ligne…", each stopping on its own;
// it ends when Wireshark closes, which is no error to show: the record's
// mark then shows what runs besides. Nothing here waits on Wireshark or the
// FIFO: the library never does, and Wireshark runs detached.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class RecordMark;
struct PanelServices;

class WiresharkView final : public QObject {
    Q_OBJECT

  public:
    WiresharkView(const PanelServices& services, RecordMark& mark, QObject* parent);
    // The FIFOs made go with the window; a Wireshark reading one keeps it.
    ~WiresharkView() override;

    // The entry, or how to get Wireshark when it is not installed.
    void addMenuEntry(QMenu& menu);

  private:
    void start();
    void stateRead(int16_t state);

    const PanelServices& services_;
    RecordMark& mark_;
    QStringList fifos_;
    bool watching_ = false; // since the last start, until the record says otherwise
};
