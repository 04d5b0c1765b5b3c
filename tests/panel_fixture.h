// The window on a recording fake, with the message box, the event pump and
// the file dialogs replaced by recorders.
#pragma once

#include "recording_line_io.h"
#include "window/test_com.h"

#include <gtest/gtest.h>
#include <memory>

class PanelFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window; Timer1 is held so that each test ticks by hand.
    void createWindow();
    // Runs a handler of the window by name, e.g. "Timer1_Timer".
    void run(const char* handler);
    // Ticks Timer1 until a tick gives the line nothing more: a long send's
    // pieces all go. The number of ticks that gave some.
    int tickWhileSending();

    RecordingLineIO line;
    // Messages are also recorded among the calls, as "message TEXT".
    QStringList messages;
    int pumps = 0;
    std::function<void()> duringPump;
    // The waits of a file's line going out in pieces; the fake's own ticks
    // do not run, the sending feeds the line itself.
    int waits = 0;
    std::function<void()> duringWait;
    QString chosenFile;
    QString chosenSaveFile;
    QString proposedSaveName, saveFilter; // as the last save dialog had them
    std::unique_ptr<TestCom> window;
};
