// The window as the program builds it, on the real libraries: messages
// recorded instead of shown, the real event pump.
#pragma once

#include "library_line_io.h"
#include "serial_peer.h"
#include "window/test_com.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class RealPanel : public testing::Test {
  protected:
    void TearDown() override;

    // Builds the window and runs its start-up, then lets the first ticks run.
    void start(const QString& quorlinFile = QStringLiteral("libquorlin.so.1"),
               const QString& dapsenFile = QStringLiteral("libdapsen.so.1"));
    // Runs the event loop until `done`; false after `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    // The number the last message ends with, after `prefix`.
    int lastNumber(const QString& prefix) const;

    std::unique_ptr<LibraryLineIO> line;
    std::unique_ptr<TestCom> window;
    QStringList messages;
    std::function<void()> duringMessage; // runs where the message box would be open
    QString chosenFile, chosenSaveFile;  // what the open and save dialogs give
    bool goOn = true;                    // what the user answers a question
};

// Chooses an entry of TxtRecu's menu as a user does: a right click, the
// arrow onto the entry, Return. False when the menu or the entry is not
// there, or the entry is disabled.
bool chooseFromTheReceivedTextMenu(TestCom& window, const QString& text);

// The window with a pseudo-terminal pair whose near end the deriving test
// maps to COM2, and a folder for the files of the test.
class FarEndPanel : public RealPanel {
  protected:
    void TearDown() override;
    // Sends a file of `count` numbered lines, line i ending with `endOf(i)`,
    // through the window's file sending: the peer at the far end must get
    // their text, with nothing between the lines.
    void sendLinesToTheFarEnd(int count, const std::function<std::string(int)>& endOf,
                              int timeoutMs);
    // With the receiver on, the peer at the far end sends `bytes`: the
    // receiver must show them as `shown`.
    void receiveFromTheFarEnd(const std::string& bytes, const QString& shown);

    PtyPair pair;
    std::string folder = temporaryFolder();
    std::string file = folder + "/data"; // what the peer got or sends
};
