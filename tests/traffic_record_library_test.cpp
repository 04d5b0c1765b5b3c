// The record's menu entries on the real library, and on an older one that
// lacks the routines behind them.
#include "real_panel.h"
#include "record_reader.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// Each call builds a fresh context menu that is deleted on return, and triggers the first action
// whose text matches exactly. If no action matches, the failure is recorded but the test goes on.
void chooseMenuEntry(TestCom& window, const QString& text) {
    const std::unique_ptr<QMenu> menu(window.TxtRecu->createContextMenu());
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// Starts the panel once with each library. The window and the line are reset at the end of each
// pass, so the next start begins with neither.
TEST_F(RealPanel, TheRecordEntriesAreThereOnlyWithALibraryThatRecords) {
    struct Case {
        const char* library;
        bool entries;
    };
    // Set before each start, so the library opens COM2 on its loopback plug.
    qputenv("QUORLIN_COM2", "loopback");
    for (const Case& c : {Case{"libquorlin.so.1", true}, Case{"libquorlin-older.so.1", false}}) {
        SCOPED_TRACE(c.library);
        start(QString::fromLatin1(c.library));
        QStringList texts;
        {
            const std::unique_ptr<QMenu> menu(window->TxtRecu->createContextMenu());
            for (QAction* action : menu->actions()) texts << action->text();
        }
        // Both record entries must be present with the recording library and absent with the older
        // one. The entry that saves what was received must be there with both.
        EXPECT_EQ(texts.contains(QStringLiteral("Enregistrer le trafic de la ligne…")), c.entries);
        EXPECT_EQ(texts.contains(QStringLiteral("Arrêter l'enregistrement")), c.entries);
        EXPECT_TRUE(texts.contains(QStringLiteral("Enregistrer la réception…")));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        // The window is closed and released before the line, so the line is not reset under a live
        // window.
        window->close();
        window.reset();
        line.reset();
    }
}

// Started and stopped from the menu, the library's record holds what the
// window sent and took back on the loopback plug, between the port's opening
// and the record's end.
TEST_F(RealPanel, ARecordStartedFromTheMenuHoldsTheWindowsTraffic) {
    qputenv("QUORLIN_COM2", "loopback");
    const std::string folder = temporaryFolder();
    const std::string path = folder + "/trafic.pcapng";
    // This is the name the start entry's save dialog gives back, so the record is written to
    // `path`.
    chosenSaveFile = QString::fromStdString(path);
    start();
    chooseMenuEntry(*window, QStringLiteral("Enregistrer le trafic de la ligne…"));
    window->TextEnvoi->setPlainText(QStringLiteral("Bonjour"));
    window->Command6->click();
    // Waits until the seven bytes of "Bonjour" have come back through the loopback. Stopping
    // earlier could leave the rx event out of the record.
    ASSERT_TRUE(waitFor([this] { return line->INBUFFER() >= 7; }));
    chooseMenuEntry(*window, QStringLiteral("Arrêter l'enregistrement"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("chaine envoyé")});

    const Recorded record = readRecord(path);
    EXPECT_EQ(record.status, 0);
    EXPECT_EQ(stampsGoingBack(record), "");
    const std::vector<std::string> events = eventsOf(record);
    // The smallest record that can pass: the opening event, the tx event, the rx event and the
    // closing one.
    ASSERT_GE(events.size(), 4u);
    EXPECT_NE(events.front().find("Enregistrement commencé, port ouvert : COM2"), std::string::npos)
        << events.front();
    // Gives an event's index, or events.size() when the event is absent. So the check below that
    // rx < size proves "rx Bonjour" was recorded, and the check above also orders tx before rx.
    const auto at = [&events](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(at("tx Bonjour"), at("rx Bonjour"));
    EXPECT_LT(at("rx Bonjour"), long(events.size()));
    // rfind with a start position of 0 can only match at the front, so this tests that the last
    // event begins with "complete".
    EXPECT_EQ(events.back().rfind("complete", 0), 0u) << events.back();
    // The file goes first, because rmdir only removes an empty folder.
    unlink(path.c_str());
    rmdir(folder.c_str());
}

} // namespace
