#include "real_panel.h"

#include "event_wait.h"

#include <QCoreApplication>
#include <QTest>

void RealPanel::TearDown() {
    if (window) window->close();
    window.reset();
    line.reset();
    for (const char* name : {"QUORLIN_COM1", "QUORLIN_COM2"}) qunsetenv(name);
}

void RealPanel::start(const QString& quorlinFile, const QString& dapsenFile) {
    const auto record = [this](const QString& text) { messages << text; };
    line = std::make_unique<LibraryLineIO>(record, quorlinFile, dapsenFile);
    window = std::make_unique<TestCom>(
        PanelServices{*line, record, pumpWindowEvents, [this] { return chosenFile; }});
    window->startUp();
    // The first ticks take back the outputs (and the break) that start-up
    // switched on, as they do before a user can click anything.
    QTest::qWait(30);
}

bool RealPanel::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return runEventsUntil(done, timeoutMs);
}

int RealPanel::lastNumber(const QString& prefix) const {
    if (messages.isEmpty() || !messages.last().startsWith(prefix)) return -99999;
    return messages.last().mid(prefix.size()).toInt();
}
