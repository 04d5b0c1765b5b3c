/*
 * SIGINT and SIGTERM run askStop, which only sets the atomic flag stopAsked.
 */
#include "stop_signals.h"

#include <csignal>

std::atomic<bool> stopAsked{false};

namespace {
void askStop(int) {
    stopAsked = true;
}
} // namespace

void catchStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    // Zero-initialised, so sa_flags holds no SA_RESTART.
    struct sigaction action {};
    action.sa_handler = askStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
