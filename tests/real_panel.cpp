/*
 * Implements the two fixtures and the menu helper. `start` builds a LibraryLineIO and a TestCom on
 * it, with PanelServices whose open and save dialogs return `chosenFile` and `chosenSaveFile`,
 * whose questions answer `goOn`, and whose messages and questions go into `messages`. FarEndPanel
 * runs a peer process on the pair's far end and compares what it got, or what the window shows,
 * with the expected bytes. `chooseFromTheReceivedTextMenu` drives TxtRecu's context menu with real
 * events.
 */
#include "real_panel.h"

#include "event_wait.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <unistd.h>

void RealPanel::TearDown() {
    if (window) window->close();
    // The window goes before the line, since its services were built on `*line`.
    window.reset();
    line.reset();
    for (const char* name : {"QUORLIN_COM1", "QUORLIN_COM2"}) qunsetenv(name);
}

void RealPanel::start(const QString& quorlinFile, const QString& dapsenFile) {
    // Shared by messages and questions: each text is kept, then `duringMessage` runs while the
    // "box" would still be open.
    const auto record = [this](const QString& text) {
        messages << text;
        if (duringMessage) duringMessage();
    };
    line = std::make_unique<LibraryLineIO>(record, quorlinFile, dapsenFile);
    window = std::make_unique<TestCom>(
        PanelServices{*line, record, pumpWindowEvents, [this] { return chosenFile; },
                      [this](const QString&, const QString&) { return chosenSaveFile; },
                      [this](const QString&) { return chosenFile; },
                      [this, record](const QString& text, const QString&) {
                          // A question is recorded like a message and answered with `goOn`.
                          record(text);
                          return goOn;
                      },
                      waitForWindowEvents});
    window->startUp();
    // The first ticks take back the outputs (and the break) that start-up
    // switched on, as they do before a user can click anything.
    QTest::qWait(30);
}

bool RealPanel::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return runEventsUntil(done, timeoutMs);
}

int RealPanel::lastNumber(const QString& prefix) const {
    // -99999 marks "no such message". For example, a last message of "Buffer=5" with the prefix
    // "Buffer=" gives 5.
    if (messages.isEmpty() || !messages.last().startsWith(prefix)) return -99999;
    return messages.last().mid(prefix.size()).toInt();
}

void FarEndPanel::TearDown() {
    RealPanel::TearDown();
    unlink(file.c_str());
    rmdir(folder.c_str());
}

void FarEndPanel::sendLinesToTheFarEnd(int count, const std::function<std::string(int)>& endOf,
                                       int timeoutMs) {
    std::string content, expected;
    for (int i = 0; i < count; ++i) {
        content += "line " + std::to_string(i) + endOf(i);
        expected += "line " + std::to_string(i);
    }
    const std::string source = folder + "/lines.txt";
    writeWholeFile(source, content);
    PeerProcess peer({"receive", pair.far(), std::to_string(expected.size()), file});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->traitement_fichier(QString::fromStdString(source));
    ASSERT_EQ(peer.wait(timeoutMs), 0);
    EXPECT_TRUE(readWholeFile(file) == expected);
    unlink(source.c_str());
}

void FarEndPanel::receiveFromTheFarEnd(const std::string& bytes, const QString& shown) {
    writeWholeFile(file, bytes);
    PeerProcess peer({"send", pair.far(), file});
    // Polls the event loop until the whole shown text matches. On failure, it prints what was
    // shown.
    EXPECT_TRUE(waitFor([&] { return window->TxtRecu->toPlainText() == shown; }))
        << window->TxtRecu->toPlainText().toStdString();
    EXPECT_EQ(peer.wait(10000), 0);
}

bool chooseFromTheReceivedTextMenu(TestCom& window, const QString& text) {
    QWidget* viewport = window.TxtRecu->viewport();
    const QPoint at(20, 20);
    // A mouse context-menu event at (20,20) of the viewport, with the matching global position.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &click);
    QMenu* menu = nullptr;
    // The menu opens as a popup, possibly after the event returns, so the helper waits until a
    // visible one is active.
    if (!QTest::qWaitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }))
        return false;
    // Only an enabled entry whose text matches exactly is taken. Return triggers the active
    // action.
    for (QAction* action : menu->actions())
        if (action->text() == text && action->isEnabled()) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; });
        }
    // With no matching entry, the menu is closed so that no popup stays open.
    menu->close();
    return false;
}
