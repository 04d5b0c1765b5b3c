/*
 * Builds the window under test on the recording fake line, with a message box, event pump, file
 * dialogs and wait that are lambdas counting or recording into the fixture's fields, and lets
 * tests fire Timer1 and named handlers by hand. SetUp builds the window. TearDown destroys it and
 * sets the default locale back to C, so a test that changes the locale leaves the next one
 * unaffected.
 */
#include "panel_fixture.h"

#include <QLocale>
#include <QMetaObject>
#include <QTimer>

void PanelFixture::SetUp() {
    createWindow();
}

void PanelFixture::TearDown() {
    window.reset();
    QLocale::setDefault(QLocale::c());
}

void PanelFixture::createWindow() {
    window.reset();
    PanelServices services{line,
                           [this](const QString& text) {
                               messages << text;
                               line.calls << QStringLiteral("message ") + text;
                           },
                           [this] {
                               ++pumps;
                               if (duringPump) duringPump();
                           },
                           [this] { return chosenFile; },
                           [this](const QString& name, const QString& filter) {
                               proposedSaveName = name;
                               saveFilter = filter;
                               return chosenSaveFile;
                           },
                           {},
                           {},
                           [this] {
                               ++waits;
                               if (duringWait) duringWait();
                           }};
    window = std::make_unique<TestCom>(services);
    window->Timer1->stop();
}

void PanelFixture::run(const char* handler) {
    // invokeMethod returns false when the window has no invokable member of that name; the failure
    // then names the handler.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), handler, Qt::DirectConnection)) << handler;
}

int PanelFixture::tickWhileSending() {
    for (int ticks = 0;; ++ticks) {
        const qsizetype before = line.sentStrings.size() + line.sentBytes.size();
        emit window->Timer1->timeout();
        if (line.sentStrings.size() + line.sentBytes.size() == before) return ticks;
    }
}
