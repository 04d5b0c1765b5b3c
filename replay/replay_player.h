// Plays a plan on a port through the library's routines, at the plan's
// offsets scaled by the speed, reading what comes back meanwhile.
#pragma once

#include "replay_plan.h"

#include <atomic>
#include <string>
#include <vector>

namespace replay {

// Told how a replay goes, for a program to show it.
class PlayProgress {
  public:
    virtual ~PlayProgress() = default;
    // `played` steps done, `elapsedNs` after the start.
    virtual void show(int64_t elapsedNs, size_t played) = 0;
    // The replay is over.
    virtual void end() = 0;
};

struct PlayPace {
    double speed = 1.0; // the record's gaps divided by it
    // Each send waits for the bytes received before it in the record, then
    // keeps its recorded gap from the last of them.
    bool pacedByAnswers = false;
    // How long beyond its recorded time such an answer may come.
    int64_t answerLimitNs = 1'000'000'000;
};

struct PlayResult {
    enum class End { done, stopped, failed, unanswered } end = End::done;
    std::string failure; // failed, unanswered: why, in words
    size_t stepsPlayed = 0;
    size_t bytesReceived = 0;
    // For each step played, how late its call returned against its time.
    std::vector<int64_t> lateNs;
};

// Opens COM`port` with `settings`, plays `plan`'s steps, and closes the port
// with the break released. `stop` set (Ctrl-C) ends it between steps.
PlayResult playPlan(const ReplayPlan& plan, int port, const std::string& settings,
                    const PlayPace& pace, const std::atomic<bool>& stop, PlayProgress& progress);

} // namespace replay
