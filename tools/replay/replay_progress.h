// Progress of a long replay on a terminal: elapsed against total, events
// played, on one line rewritten in place.
#pragma once

#include "replay_player.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace replay {

class ReplayProgress final : public PlayProgress {
  public:
    // Shown only on a terminal, for a replay longer than this.
    static constexpr int64_t shortestShownNs = 3'000'000'000;

    // Shows nothing unless `shown`.
    ReplayProgress(std::FILE* out, int64_t totalNs, size_t steps, bool shown)
        : out_(out), totalNs_(totalNs), steps_(steps), shown_(shown) {}
    // `out` a terminal and `totalNs` long enough.
    static bool worthShowing(std::FILE* out, int64_t totalNs);
    // Shows the line when it last did more than a quarter second ago.
    void show(int64_t elapsedNs, size_t played) override;
    // Clears the line.
    void end() override;

    // The line for these figures.
    static std::string line(int64_t elapsedNs, int64_t totalNs, size_t played, size_t steps);

  private:
    std::FILE* const out_;
    const int64_t totalNs_;
    const size_t steps_;
    const bool shown_;
    int64_t lastShownNs_ = -1;
    bool written_ = false;
};

} // namespace replay
