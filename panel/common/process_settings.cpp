#include "process_settings.h"

#include <QByteArray>
#include <sys/prctl.h>

void applyProcessSettings() {
    // The 1 ms timers tick late by the thread's timer slack (50 us by
    // default): as precise as the system allows, for the threads made later
    // too.
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    // Repaints go to the X server as a copy, not through shared memory. With
    // shared memory, each repaint first waits for the server to let go of the
    // image flushed before (a round trip), which cost more than copying the
    // few rows that a repaint of this window holds.
    qputenv("QT_XCB_NO_MITSHM", "1");
}
