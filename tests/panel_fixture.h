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

    RecordingLineIO line;
    // Messages are also recorded among the calls, as "message TEXT".
    QStringList messages;
    int pumps = 0;
    std::function<void()> duringPump;
    QString chosenFile;
    QString chosenSaveFile;
    QString proposedSaveName, saveFilter; // as the last save dialog had them
    std::unique_ptr<TestCom> window;
};
