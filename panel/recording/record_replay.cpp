/*
 * Replays a pcapng record on the port the window has open, by driving the output boxes. start()
 * asks for a file and reads it into a plan on a worker thread. planRead() then cuts the plan at
 * the first close or open, checks that a port is open and asks the user to confirm. It also saves
 * the boxes and sets TxD, DTR and RTS to the record's starting state. On each tick of the shared
 * PeriodicTick, playDue() plays the steps that fell due against a clock started one tick later,
 * and pauses while a file is being sent. stop() puts the saved boxes back and hides the mark.
 */
#include "record_replay.h"

#include "common/check_value.h"
#include "common/panel_services.h"
#include "common/periodic_tick.h"
#include "common/send_queue.h"
#include "marks/replay_mark.h"
#include "steady_clock.h"

#include "record/record_reader.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace {

using replay::StepKind;

// Positions in boxes_ that setBox() uses.
enum Box { txd, dtr, rts };

// Microseconds as seconds with three decimals and the locale's decimal mark; for example 1234567
// gives 1.235 s.
QString seconds(int64_t us) {
    return QLocale::system().toString(double(us) / 1e6, 'f', 3) + QStringLiteral(" s");
}

} // namespace

RecordReplay::RecordReplay(const PanelServices& services, OutputBoxes boxes, PeriodicTick& tick,
                           ReplayMark& mark, std::function<QString()> windowSettings,
                           std::function<bool()> fileSending, QObject* parent, PlanReader readPlan)
    : QObject(parent), services_(services), boxes_(boxes), mark_(mark),
      windowSettings_(std::move(windowSettings)), fileSending_(std::move(fileSending)),
      readPlan_(std::move(readPlan)) {
    connect(&tick, &PeriodicTick::timeout, this, &RecordReplay::playDue);
}

// A QThread must not be deleted while it runs, so a read still going is waited for first.
RecordReplay::~RecordReplay() {
    if (!reading_) return;
    reading_->wait();
    delete reading_;
}

replay::ReplayPlan RecordReplay::planOfRecordFile(const std::string& path) {
    return replay::planOf(quorlin::readRecordFile(path));
}

void RecordReplay::addMenuEntries(QMenu& menu) {
    // The entries exist only when both optional services are given. Their enabled state is fixed
    // when the menu is built.
    if (!services_.chooseFileNameOf || !services_.askToGoOn) return;
    menu.addAction(QStringLiteral("Rejouer un enregistrement…"), this, &RecordReplay::start)
        ->setEnabled(!running_ && !reading_);
    menu.addAction(QStringLiteral("Arrêter la relecture"), this, &RecordReplay::stop)
        ->setEnabled(running_);
}

void RecordReplay::start() {
    const QString name = services_.chooseFileNameOf(
        QStringLiteral("Enregistrements pcapng (*.pcapng);;Tous les fichiers (*)"));
    // An empty name means none was chosen. A replay already running or a file still being read
    // makes the choice do nothing.
    if (name.isEmpty() || running_ || reading_) return;
    struct Reading {
        replay::ReplayPlan plan;
        std::optional<QString> error;
    };
    // Shared, so the result lives on for both the thread's lambda and the finished handler,
    // whichever ends last.
    const auto read = std::make_shared<Reading>();
    reading_ =
        QThread::create([read, path = QFile::encodeName(name).toStdString(), readPlan = readPlan_] {
            // An exception escaping the thread's function would end the program, so it comes back
            // as text instead.
            try {
                read->plan = readPlan(path);
            } catch (const std::exception& error) {
                read->error = QString::fromStdString(error.what());
            }
        });
    // The handler runs on this object's thread. wait() makes sure the thread has fully ended
    // before it is deleted later.
    connect(reading_, &QThread::finished, this, [this, name, read] {
        reading_->wait();
        reading_->deleteLater();
        reading_ = nullptr;
        planRead(name, std::move(read->plan), read->error);
    });
    reading_->start();
}

void RecordReplay::planRead(const QString& name, replay::ReplayPlan plan,
                            const std::optional<QString>& error) {
    if (error) {
        services_.showMessage(
            QStringLiteral("Impossible de rejouer « %1 » : %2.").arg(name, *error));
        return;
    }
    // A replay that started meanwhile takes precedence over this one.
    if (running_) return;
    // The window's port stays as the window opened it.
    const auto close = std::find_if(plan.steps.begin(), plan.steps.end(), [](const auto& step) {
        return replay::closes(step.kind) || replay::opens(step.kind);
    });
    plan.steps.erase(close, plan.steps.end());
    if (plan.steps.empty()) {
        services_.showMessage(
            QStringLiteral("« %1 » n'a rien à rejouer : aucun octet envoyé ni changement de "
                           "ligne avant la fermeture du port.")
                .arg(name));
        return;
    }
    port_ = services_.line.PORTOPEN();
    if (port_ == 0) {
        services_.showMessage(
            QStringLiteral("Aucun port ouvert : « %1 » n'est pas rejoué.").arg(name));
        return;
    }
    // Stored before the question, which reads plan_.
    plan_ = std::move(plan);
    // running_ is checked again once the question returns, so a replay started meanwhile is not
    // overwritten.
    if (!services_.askToGoOn(question(name), QStringLiteral("Rejouer")) || running_) {
        plan_ = {};
        return;
    }
    // Saved for stop() to put back.
    for (size_t i = 0; i < boxes_.size(); ++i) boxesBefore_[i] = checkValue(boxes_[i]);
    // These reach the lines at the next tick of Timer1. The clock starts at the tick after, so the
    // first gap counts from the record's starting state.
    setBox(txd, false);
    setBox(dtr, plan_.dtr);
    setBox(rts, plan_.rts);
    next_ = 0;
    sentOfNext_ = 0;
    clockStarted_ = false;
    heldSinceNs_ = 0;
    running_ = true;
    mark_.showFor(QFileInfo(name).fileName());
}

QString RecordReplay::question(const QString& fileName) const {
    const auto onOff = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString recorded = QString::fromStdString(plan_.settings);
    QString text = QStringLiteral("Rejouer « %1 » sur le port ouvert ?\n\n").arg(fileName) +
                   QStringLiteral("Enregistré sur COM%1 : %2, DTR %3, RTS %4.\n")
                       .arg(plan_.recordedPort)
                       .arg(recorded, onOff(plan_.dtr), onOff(plan_.rts)) +
                   QStringLiteral("À rejouer : %1 événements en %2, avec leurs écarts enregistrés.")
                       .arg(plan_.steps.size())
                       .arg(seconds(plan_.steps.back().offsetUs));
    const QString window = windowSettings_();
    // Spaces and case are ignored, so "9600, n,8,1" matches "9600,N,8,1".
    if (!sameSettings(recorded, window))
        text += QStringLiteral("\n\nAttention : la fenêtre est réglée sur %1, l'enregistrement "
                               "sur %2. Le port ouvert garde ses réglages.")
                    .arg(window, recorded);
    if (plan_.cutAt)
        text += QStringLiteral("\n\nL'enregistrement est coupé après l'octet %1 : ce qui est "
                               "entier est rejoué.")
                    .arg(*plan_.cutAt);
    return text;
}

void RecordReplay::stop() {
    if (!running_) return;
    running_ = false;
    plan_ = {};
    for (size_t i = 0; i < boxes_.size(); ++i) setCheckValue(boxes_[i], boxesBefore_[i]);
    mark_.hide();
}

void RecordReplay::playDue() {
    if (!running_) return;
    // Found gone: reconnecting may bring it back, but not what went nowhere
    // meanwhile, so the replay does not go on on it.
    if (port_ > 0 && services_.line.PORTOPEN() != port_) return portLost();
    const int64_t nowNs = steady::nowNs();
    // A file sending goes first; the replay then goes on with its gaps.
    if (fileSending_()) {
        // Only the start of the hold is noted, however many ticks it lasts.
        if (heldSinceNs_ == 0) heldSinceNs_ = nowNs;
        return;
    }
    if (heldSinceNs_ != 0) {
        // The clock's start moves by the time held, so the gaps keep their lengths. For example,
        // after a 2 s hold, a step due at 5 s plays 2 s later than it would have.
        startNs_ += nowNs - heldSinceNs_;
        heldSinceNs_ = 0;
    }
    // The tick before has put the lines as the record begins.
    if (!clockStarted_) {
        clockStarted_ = true;
        startNs_ = nowNs;
    }
    // The last box set was put on its line by this tick.
    if (next_ == plan_.steps.size()) return stop();
    const int64_t elapsedUs = (nowNs - startNs_) / 1000;
    // Only a fully sent send step returns true, so several sends can go in one tick, while any box
    // step ends the tick's loop.
    while (next_ < plan_.steps.size() && playNext(elapsedUs)) {
    }
}

void RecordReplay::portLost() {
    const int64_t playedUs = clockStarted_ ? (steady::nowNs() - startNs_) / 1000 : 0;
    const int16_t port = port_;
    stop();
    services_.showMessage(
        QStringLiteral("Relecture arrêtée : COM%1 perdu, à %2 du début de la relecture.")
            .arg(port)
            .arg(seconds(playedUs)));
}

bool RecordReplay::playNext(int64_t elapsedUs) {
    const replay::Step& step = plan_.steps[next_];
    if (step.offsetUs > elapsedUs) return false;
    LineIO& line = services_.line;
    switch (step.kind) {
    case StepKind::send: {
        // For example, with room for 100 of a 250-byte step, 100 bytes go now and the next tick
        // goes on from byte 100.
        const int room = roomToSend(line);
        if (room <= 0) return false;
        const size_t piece = std::min(size_t(room), step.bytes.size() - sentOfNext_);
        line.SENDSTRING(QByteArray(step.bytes.data() + sentOfNext_, qsizetype(piece)));
        sentOfNext_ += piece;
        if (sentOfNext_ < step.bytes.size()) return false;
        sentOfNext_ = 0;
        ++next_;
        return true;
    }
    case StepKind::breakOn:
        // The bytes sent before it leave the line first.
        if (line.OUTBUFFER() > 0) return false;
        setBox(txd, true);
        break;
    case StepKind::breakOff:
        setBox(txd, false);
        break;
    case StepKind::dtr:
        setBox(dtr, step.on);
        break;
    case StepKind::rts:
        setBox(rts, step.on);
        break;
    // Close and open were cut off in planRead(); lost and back change nothing here and only
    // advance.
    case StepKind::close:
    case StepKind::open:
    case StepKind::lost:
    case StepKind::back:
        break;
    }
    // A box reaches its line at the next tick of Timer1: what follows waits
    // for it, so that the line sees the steps in their order.
    ++next_;
    // Returning false after a box step ends this tick's loop.
    return false;
}

void RecordReplay::setBox(int which, bool on) {
    setCheckValue(boxes_[size_t(which)], on ? 1 : 0);
}

// Compares two settings texts with spaces removed and letters in upper case.
bool sameSettings(const QString& recorded, const QString& window) {
    const auto plain = [](QString text) { return text.remove(QLatin1Char(' ')).toUpper(); };
    return plain(recorded) == plain(window);
}
