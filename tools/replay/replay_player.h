// Plays a plan on a port through the library's routines, at the plan's
// offsets scaled by the speed, reading what comes back meanwhile.
#pragma once

#include "replay/replay_plan.h"

#include <atomic>
#include <string>

namespace replay {

struct PlayResult {
    enum class End { done, stopped, failed } end = End::done;
    std::string failure; // failed: why, in words
    size_t stepsPlayed = 0;
    size_t bytesReceived = 0;
};

// Opens COM`port` with `settings`, plays `plan`'s steps, and closes the port
// with the break released. `stop` set (Ctrl-C) ends it between steps.
PlayResult playPlan(const ReplayPlan& plan, int port, const std::string& settings, double speed,
                    const std::atomic<bool>& stop);

} // namespace replay
