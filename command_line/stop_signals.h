// Ctrl-C and SIGTERM for the command-line programs: they ask the run to stop,
// which then ends as it would at its end, its files whole.
#pragma once

#include <atomic>

// Set once SIGINT or SIGTERM came, from the call of catchStopSignals on.
extern std::atomic<bool> stopAsked;

// Without SA_RESTART, so that a wait for a FIFO's reader ends too. SIGPIPE
// is ignored: a writer sees EPIPE when its reader goes.
void catchStopSignals();
