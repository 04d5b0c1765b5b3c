// The window on a recording fake, started up, shown and active.
#pragma once

#include "panel_fixture.h"

#include <QTest>

class ShownPanelFixture : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        window->startUp();
        window->show();
        // Typing reaches a box as a user's does only in the active window:
        // a completer, for one, completes only a box that has the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};
