// "Rejouer un enregistrement…" and "Arrêter la relecture" in TxtRecu's
// context menu: our side of a recorded session (bytes sent, DTR, RTS,
// breaks) played again on the window's open port with its recorded timing,
// while the window receives as usual. The record is read on a thread of its
// own, so that a large one does not hold the window's ticks. The replay runs
// on the window's thread, after each tick of Timer1: lines are played
// through the output check boxes, which the next tick turns into TXD, DTR and
// RTS calls, and bytes go out in pieces the output queue has room for, so
// that nothing waits. It ends at the record's first close, loss or opening,
// or its last event, then puts the boxes back as they were; a file sending
// holds it until the sending ends. A port found gone ends it with a message,
// even one that has come back since (reconnecting).
#pragma once

#include "replay_plan.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QMenu;
class QThread;
class PeriodicTick;
class ReplayMark;
struct PanelServices;

class RecordReplay final : public QObject {
    Q_OBJECT

  public:
    // The output boxes in the order TXD (the break), DTR, RTS.
    using OutputBoxes = std::array<QCheckBox*, 3>;
    // The plan of the record file at a path; throws std::exception.
    using PlanReader = std::function<replay::ReplayPlan(const std::string& path)>;

    // Plays after each tick of `tick`, so after the tick's own work;
    // `windowSettings` gives the settings the window's lists show
    // ("9600,N,8,1"), `fileSending` whether a file is being sent; `readPlan`
    // runs on the reading thread.
    RecordReplay(const PanelServices& services, OutputBoxes boxes, PeriodicTick& tick,
                 ReplayMark& mark, std::function<QString()> windowSettings,
                 std::function<bool()> fileSending, QObject* parent,
                 PlanReader readPlan = planOfRecordFile);
    // Waits for a reading under way (bounded: the reader takes regular files
    // of a bounded size only).
    ~RecordReplay() override;

    // Adds the two entries: the replay's while none runs nor is being read,
    // the stop only while a replay runs.
    void addMenuEntries(QMenu& menu);
    bool running() const { return running_; }
    bool reading() const { return reading_ != nullptr; }
    // Ends a replay under way and puts the boxes back; nothing without one.
    void stop();

    static replay::ReplayPlan planOfRecordFile(const std::string& path);

  private:
    void start();
    // Goes on once the reading thread has read the record `name`: `plan`, or
    // `error` when it could not.
    void planRead(const QString& name, replay::ReplayPlan plan,
                  const std::optional<QString>& error);
    // The window's port was found gone: the replay ends, and says so.
    void portLost();
    // What the user is asked before the replay starts.
    QString question(const QString& fileName) const;
    void playDue();
    // Plays the next step if it is due: false when the steps after it must
    // wait for another tick.
    bool playNext(int64_t elapsedUs);
    void setBox(int which, bool on);

    const PanelServices& services_;
    const OutputBoxes boxes_;
    ReplayMark& mark_;
    const std::function<QString()> windowSettings_;
    const std::function<bool()> fileSending_;
    const PlanReader readPlan_;
    QThread* reading_ = nullptr; // while the record is read
    replay::ReplayPlan plan_;
    int16_t port_ = 0; // the window's port as PORTOPEN named it; -1 an older library
    bool running_ = false;
    bool clockStarted_ = false;
    int64_t startNs_ = 0;
    int64_t heldSinceNs_ = 0; // while a file sending holds the replay; 0 otherwise
    size_t next_ = 0;         // the step to play next
    size_t sentOfNext_ = 0;   // of a sending step, the bytes already sent
    std::array<int16_t, 3> boxesBefore_{};
};

// The settings a record's first opening and a window's lists give, such as
// "9600,N,8,1", as the same settings even if spelt otherwise ("9600,n,8,1").
bool sameSettings(const QString& recorded, const QString& window);
