// The record of the line's traffic as TxtRecu's context menu starts and
// stops it, and the mark that tells of it, on the recording fake.
#include "marks/loss_indicator.h"
#include "marks/record_mark.h"
#include "overlapping_siblings.h"
#include "panel_fixture.h"
#include "recording/traffic_record.h"
#include "tool_tip.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// These texts must match the menu exactly, including the ellipsis character and the apostrophe.
const QString startEntry = QStringLiteral("Enregistrer le trafic de la ligne…");
const QString stopEntry = QStringLiteral("Arrêter l'enregistrement");

class TrafficRecordTest : public PanelFixture {
  protected:
    // Runs startUp after the panel fixture, so every test begins with the window already started.
    void SetUp() override {
        PanelFixture::SetUp();
        window->startUp();
    }
    // The entries after Qt's own, with "(off)" after a disabled one; the
    // live view's only when `withLiveView` (its own tests run on Xvfb).
    QStringList windowEntries(bool withLiveView = false) {
        const std::unique_ptr<QMenu> menu(window->TxtRecu->createContextMenu());
        QStringList texts;
        // The loop walks backwards to the last separator and prepends each text, which keeps the
        // menu's own order. With no separator at all, every action would be taken.
        const QList<QAction*> actions = menu->actions();
        // The window's entries follow the last separator.
        for (auto it = actions.rbegin(); it != actions.rend() && !(*it)->isSeparator(); ++it)
            if (withLiveView || !(*it)->text().startsWith("Voir la ligne dans Wireshark"))
                texts.prepend((*it)->text() + ((*it)->isEnabled() ? "" : " (off)"));
        return texts;
    }
    // Chooses the entry whose text starts with `text`; false when there is
    // none or it is disabled.
    bool choose(const QString& text) {
        // A new menu is built on each call, so the enabled state reflects the record's current
        // state. Only the first enabled match is triggered.
        const std::unique_ptr<QMenu> menu(window->TxtRecu->createContextMenu());
        for (QAction* action : menu->actions())
            if (action->text().startsWith(text) && action->isEnabled()) {
                action->trigger();
                return true;
            }
        return false;
    }
    void startRecordIn(const QString& file) {
        // Sets the name the dialog will return before the entry is chosen. The assertion stops
        // this helper if the start entry is missing or disabled.
        chosenSaveFile = file;
        ASSERT_TRUE(choose(startEntry));
    }
    RecordMark* mark() const { return window->findChild<RecordMark*>(); }
    // isVisibleTo works even when the window itself is never shown, which is the case in most of
    // these tests.
    bool markShown() const { return mark()->isVisibleTo(window.get()); }
    // The mark's second QLabel carries its text, so the mark must have at least two labels.
    QString markText() const { return mark()->findChildren<QLabel*>().at(1)->text(); }
    // Emits the mark's timer's timeout at once instead of waiting for it. DirectConnection runs
    // the slots before invokeMethod returns. Requiring a single timer ensures that the timer fired
    // is the mark's own.
    void readStateOnTheMarksTimer() {
        const QList<QTimer*> timers = mark()->findChildren<QTimer*>();
        ASSERT_EQ(timers.size(), 1);
        ASSERT_TRUE(QMetaObject::invokeMethod(timers[0], "timeout", Qt::DirectConnection));
    }

    // Each test gets its own folder, removed along with the fixture.
    QTemporaryDir folder;
};

TEST_F(TrafficRecordTest, TheEntriesFollowTheSaveAndAreAbsentWithAnOlderLibrary) {
    // With no record running, the start entry is enabled and the stop entry is disabled.
    EXPECT_EQ(windowEntries(),
              QStringList({"Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                           "Affichage", startEntry, stopEntry + " (off)"}));
    line.recordable = false;
    // Snapshot taken before the menu is built. If the count is unchanged afterwards, building the
    // menu read no record state from a library that lacks it.
    const int reads = line.recordStateReads;
    EXPECT_EQ(windowEntries(true), QStringList({"Enregistrer la réception…",
                                                "Enregistrer ce qui est affiché…", "Affichage"}));
    EXPECT_EQ(line.recordStateReads, reads) << "no state read from a library without it";
    EXPECT_TRUE(line.callsOf("RECORD").isEmpty());
}

TEST_F(TrafficRecordTest, TheDialogProposesANameFromTheDateAndTimeForPcapngFiles) {
    const QDateTime before = QDateTime::currentDateTime();
    // An empty name is what a cancelled dialog returns. The proposed name and the filter are still
    // captured.
    chosenSaveFile.clear(); // the user gives no name
    ASSERT_TRUE(choose(startEntry));
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^trafic-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.pcapng$"))
                    .match(proposedSaveName)
                    .hasMatch())
        << proposedSaveName.toStdString();
    // Either time is accepted, because the clock's second may change between `before` and `after`.
    EXPECT_TRUE(proposedSaveName == recordFileNameAt(before) ||
                proposedSaveName == recordFileNameAt(after))
        << proposedSaveName.toStdString();
    // The format shows the date with dashes, then the time of day as six digits with no
    // separators.
    EXPECT_EQ(recordFileNameAt(QDateTime(QDate(2026, 12, 13), QTime(23, 5, 12))),
              "trafic-2026-12-13-230512.pcapng");
    EXPECT_TRUE(saveFilter.contains("(*.pcapng)")) << saveFilter.toStdString();
    // Without a name no RECORD call is made, and the mark stays hidden.
    EXPECT_TRUE(line.callsOf("RECORD").isEmpty()) << "no name, no record";
    EXPECT_FALSE(markShown());
}

// What lies at the chosen name before the record starts: made before the
// dialog, or as the record starts.
struct ChosenName {
    const char* name;
    const char* file;
    void (*make)(const QString& path);
    bool madeAtTheStart = false;
    // Lets gtest print the case by its name rather than by its raw fields.
    friend void PrintTo(const ChosenName& c, std::ostream* os) { *os << c.name; }
};

class RecordedInTheChosenFile : public TrafficRecordTest,
                                public testing::WithParamInterface<ChosenName> {};

// The record starts under a fresh name beside the chosen one, then takes its
// place: whatever is at the chosen name then, even a file that appeared after
// the dialog, is replaced, and the record is where the mark says.
TEST_P(RecordedInTheChosenFile, WhatIsThereIsReplacedByTheRecord) {
    const QString path = folder.filePath(QString::fromUtf8(GetParam().file));
    // Everything except the late case is made before the dialog runs.
    if (!GetParam().madeAtTheStart) GetParam().make(path);
    // The hook runs on each call to the line. For the late case it creates the file while RECORD
    // runs, which is after the dialog and before the rename. `path` is captured by reference and
    // outlives the hook's use within this test.
    line.onCall = [&path](const QString& call) {
        if (GetParam().madeAtTheStart && call.startsWith("RECORD ")) GetParam().make(path);
    };
    startRecordIn(path);
    const QStringList calls = line.callsOf("RECORD");
    ASSERT_EQ(calls.size(), 1);
    // The fresh name is the argument of the RECORD call, which follows the "RECORD " prefix.
    const QFileInfo fresh(calls.front().mid(int(qstrlen("RECORD "))));
    EXPECT_EQ(fresh.absolutePath(), QFileInfo(path).absolutePath()) << "moved by a rename";
    EXPECT_FALSE(fresh.exists() || fresh.isSymLink()) << "moved onto the chosen name";
    const QFileInfo recorded(path);
    EXPECT_TRUE(recorded.isFile() && !recorded.isSymLink());
    // Every prepared content is non-empty, so a size of 0 shows that the record's file took the
    // name.
    EXPECT_EQ(recorded.size(), 0) << "the record's file, not what was there";
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(markShown());
    EXPECT_EQ(markText(), "Enregistrement en cours");
    EXPECT_TRUE(toolTipShownBy(mark()).contains(path));
    EXPECT_EQ(windowEntries(),
              QStringList({"Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                           "Affichage", startEntry, stopEntry}));
}

INSTANTIATE_TEST_SUITE_P(
    Panel, RecordedInTheChosenFile,
    testing::Values(ChosenName{"Nothing", "trafic.pcapng", [](const QString&) {}},
                    ChosenName{"AFileTheUserAgreedToReplace", "trafic ancien é.pcapng",
                               [](const QString& path) {
                                   QFile old(path);
                                   ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                                   old.write("old record");
                               }},
                    ChosenName{"ADanglingLink", "lien.pcapng",
                               [](const QString& path) {
                                   // The link points to a path that does not exist, so only the
                                   // link itself is at the chosen name.
                                   ASSERT_TRUE(QFile::link(path + ".missing", path));
                               }},
                    ChosenName{"AFileThatAppearsAfterTheDialog", "apparu.pcapng",
                               [](const QString& path) {
                                   QFile other(path);
                                   ASSERT_TRUE(other.open(QIODevice::WriteOnly));
                                   other.write("another program's file");
                               },
                               true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TrafficRecordTest, WhatCannotBeReplacedOrRecordedIsSaidInTheBox) {
    struct Case {
        const char* what;
        const char* file;
        int16_t recordResult;
        const char* message; // starts with
        bool recordCalled;
    };
    // Made once, before the loop. Only the first case writes to this folder.
    QDir(folder.path()).mkdir("dossier.pcapng");
    for (const Case& c :
         {Case{"a folder at the name", "dossier.pcapng", 1, "impossible de remplacer", false},
          Case{"RECORD refuses", "missing/trafic.pcapng", 0, "impossible d'écrire", true}}) {
        SCOPED_TRACE(c.what);
        // Messages and calls are cleared for each case, so each case's counts are its own.
        messages.clear();
        line.calls.clear();
        line.recordResult = c.recordResult;
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        startRecordIn(path);
        ASSERT_EQ(messages.size(), 1);
        // Only the start of the message is checked: a prefix, the case's reason, then the path in
        // guillemets.
        EXPECT_TRUE(messages.front().startsWith(
            QStringLiteral("Le trafic de la ligne n'est pas enregistré : %1 « %2 »")
                .arg(QString::fromUtf8(c.message), path)))
            << messages.front().toStdString();
        // A folder at the name fails before RECORD is ever called. A missing parent folder reaches
        // RECORD, which refuses by returning 0.
        EXPECT_EQ(line.callsOf("RECORD").size(), c.recordCalled ? 1 : 0);
        EXPECT_FALSE(markShown());
        EXPECT_EQ(windowEntries(),
                  QStringList({"Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                               "Affichage", startEntry, stopEntry + " (off)"}));
    }
    // A failed replace leaves the folder at the name untouched.
    EXPECT_TRUE(QFileInfo(folder.filePath("dossier.pcapng")).isDir()) << "left as it was";
}

TEST_F(TrafficRecordTest, AWriteErrorShowsBesideTheBoxAndInTheMenuWithoutABox) {
    struct Case {
        int error;
        const char* name;
        const char* why;
    };
    for (const Case& c :
         {Case{ENOSPC, "ENOSPC", "disque plein"}, Case{EDQUOT, "EDQUOT", "disque plein"},
          Case{EIO, "EIO", "erreur d'écriture"}}) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".pcapng");
        startRecordIn(path);
        // The state reports a write error as the negated errno, for example -ENOSPC. Both ENOSPC
        // and EDQUOT are expected to read "disque plein".
        line.recordState = int16_t(-c.error);
        readStateOnTheMarksTimer();
        const QString why = QString::fromUtf8(c.why);
        EXPECT_TRUE(markShown());
        EXPECT_EQ(markText(), "Enregistrement arrêté : " + why);
        const QString tip = toolTipShownBy(mark());
        // The tooltip must carry the reason, the errno's name and the record's path.
        EXPECT_TRUE(tip.contains(why) && tip.contains(QLatin1String(c.name)) && tip.contains(path))
            << tip.toStdString();
        // After an error, the start entry carries the reason in brackets and the stop entry is
        // disabled.
        EXPECT_EQ(windowEntries(),
                  QStringList({"Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                               "Affichage", startEntry + " (arrêté : " + why + ")",
                               stopEntry + " (off)"}));
        // Errors found while recording show only on the mark and in the menu, never in a box.
        EXPECT_TRUE(messages.isEmpty()) << "no box: " << messages.join('|').toStdString();
        // A new record clears it.
        startRecordIn(path + ".new");
        EXPECT_EQ(markText(), "Enregistrement en cours");
        EXPECT_EQ(windowEntries(),
                  QStringList({"Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                               "Affichage", startEntry, stopEntry}));
        // Stops the fresh record, so the next case starts with none running.
        ASSERT_TRUE(choose(stopEntry));
    }
}

TEST_F(TrafficRecordTest, TheStopEntryStopsOnlyTheWindowsOwnRecord) {
    // A record the environment started: shown, but not the window's to stop.
    line.recordState = 1;
    // A state of 1 with no record started by the window stands for a record the environment
    // started. The mark shows it, but the stop entry stays disabled.
    readStateOnTheMarksTimer();
    EXPECT_TRUE(markShown());
    EXPECT_TRUE(toolTipShownBy(mark()).contains("QUORLIN_RECORD"));
    EXPECT_FALSE(choose(stopEntry));

    startRecordIn(folder.filePath("trafic.pcapng"));
    ASSERT_TRUE(choose(stopEntry));
    // Stopping is a RECORD call with no argument, and it is the last call made.
    EXPECT_EQ(line.calls.last(), "RECORD");
    EXPECT_FALSE(markShown());
    EXPECT_FALSE(choose(stopEntry)) << "disabled once stopped";
    EXPECT_TRUE(messages.isEmpty());

    // The library could not write the whole file.
    startRecordIn(folder.filePath("tronqué.pcapng"));
    // The stopping RECORD call returns 0, meaning the file was not written whole. This yields
    // exactly one box naming the path.
    line.recordResult = 0;
    ASSERT_TRUE(choose(stopEntry));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(folder.filePath("tronqué.pcapng")) &&
                messages.front().contains("n'a pas pu être écrit en entier"))
        << messages.front().toStdString();
}

TEST_F(TrafficRecordTest, StateReadOnItsOwnTimerAtMostOnceASecondAndNeverInTheTicks) {
    const QList<QTimer*> timers = mark()->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    // An interval of at least 1000 ms means the state is read at most once a second.
    EXPECT_GE(timers[0]->interval(), 1000);

    startRecordIn(folder.filePath("trafic.pcapng"));
    window->Command2->click();
    // Two bytes are left for the ticks to read, together with a pending error state.
    line.readBytes = {65, 66};
    line.recordState = -ENOSPC;
    const int reads = line.recordStateReads;
    // Fifty rounds of both tick handlers. None of them may read the record state.
    for (int i = 0; i < 50; ++i) {
        run("Timer1_Timer");
        run("Timer2_Timer");
    }
    EXPECT_EQ(line.recordStateReads, reads);
    readStateOnTheMarksTimer();
    // Each timeout of the mark's timer reads the state exactly once.
    EXPECT_EQ(line.recordStateReads, reads + 1);
    EXPECT_TRUE(markShown());
    window->close();
    // Closing the window stops the timer, so no state is read afterwards.
    EXPECT_FALSE(timers[0]->isActive()) << "no reading once the window closes";
}

TEST_F(TrafficRecordTest, ClosingTheWindowEndsItsRecordOnceThePortIsClosed) {
    struct Case {
        const char* what;
        bool started;
        QStringList lastCalls;
    };
    for (const Case& c :
         {Case{"no record", false, {"CLOSECOM"}}, Case{"a record", true, {"CLOSECOM", "RECORD"}}}) {
        SCOPED_TRACE(c.what);
        // A new window for each case, started just as SetUp starts one.
        createWindow();
        window->startUp();
        if (c.started) startRecordIn(folder.filePath("trafic.pcapng"));
        window->close();
        // Compares only the tail of the calls, as long as the expected list.
        EXPECT_EQ(line.calls.mid(line.calls.size() - c.lastCalls.size()), c.lastCalls);
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(TrafficRecordTest, TheMarkSitsLeftOfTheLossMarkUnderTxtRecu) {
    window->show();
    startRecordIn(folder.filePath("trafic.pcapng"));
    // One break counted and read at once, so the loss mark shows and the record mark has something
    // to sit beside.
    line.lineErrors.breaks = 1;
    window->findChild<LossIndicator*>()->readCounts();
    // Both shown states are checked: a record running (1) and a record stopped by an error.
    for (const int16_t state : {int16_t(1), int16_t(-ENOSPC)}) {
        line.recordState = state;
        readStateOnTheMarksTimer();
        // Three widths, narrower and wider than the first, each laid out by processEvents before
        // measuring.
        for (const int width : {900, 600, 1400}) {
            window->resize(width, window->height());
            QCoreApplication::processEvents();
            SCOPED_TRACE(testing::Message() << state << " " << width);
            const QRect box = window->TxtRecu->geometry(), placed = mark()->geometry();
            const QRect loss = window->findChild<LossIndicator*>()->geometry();
            // The mark sits left of the loss mark on the same top, below TxtRecu, at least as wide
            // as its hint, inside its parent, and overlapping no sibling.
            EXPECT_LT(placed.right(), loss.left());
            EXPECT_EQ(placed.top(), loss.top());
            EXPECT_GT(placed.top(), box.bottom());
            EXPECT_GE(placed.width(), mark()->sizeHint().width()) << "the whole text";
            EXPECT_LE(placed.bottom(), mark()->parentWidget()->height()) << "inside the window";
            EXPECT_EQ(overlappingSiblings(mark()), QStringList());
        }
    }
}

} // namespace
