// The record's menu entries on the real library, and on an older one that
// lacks the routines behind them.
#include "real_panel.h"

#include <QAction>
#include <QMenu>
#include <memory>

namespace {

TEST_F(RealPanel, TheRecordEntriesAreThereOnlyWithALibraryThatRecords) {
    struct Case {
        const char* library;
        bool entries;
    };
    // COM2 is on the loopback plug for both libraries.
    qputenv("QUORLIN_COM2", "loopback");
    for (const Case& c : {Case{"libquorlin.so.1", true}, Case{"libquorlin-older.so.1", false}}) {
        SCOPED_TRACE(c.library);
        start(QString::fromLatin1(c.library));
        QStringList texts;
        {
            // The menu is deleted at the end of this block, before the next library starts.
            const std::unique_ptr<QMenu> menu(window->TxtRecu->createContextMenu());
            for (QAction* action : menu->actions()) texts << action->text();
        }
        EXPECT_EQ(texts.contains(QStringLiteral("Enregistrer le trafic de la ligne…")), c.entries);
        EXPECT_EQ(texts.contains(QStringLiteral("Arrêter l'enregistrement")), c.entries);
        // Saving the reception does not depend on the library, so it is there in both rounds.
        EXPECT_TRUE(texts.contains(QStringLiteral("Enregistrer la réception…")));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        // Window and line are dropped before the next round's start.
        window->close();
        window.reset();
        line.reset();
    }
}

} // namespace
