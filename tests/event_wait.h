// Runs the event loop until a condition holds, as a user's window would keep
// running meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

// False when `done` still does not hold after `timeoutMs`.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}
