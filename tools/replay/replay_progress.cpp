/*
 * Rewrites a single terminal line showing elapsed and total seconds and events played, at most
 * once every quarter second, and erases it at the end. show remembers when it last wrote, to
 * throttle itself; written_ tells end whether there is a line to erase.
 */
#include "replay_progress.h"

#include <unistd.h>

namespace replay {

namespace {
constexpr int64_t everyNs = 250'000'000;
}

bool ReplayProgress::worthShowing(std::FILE* out, int64_t totalNs) {
    return totalNs > shortestShownNs && isatty(fileno(out));
}

std::string ReplayProgress::line(int64_t elapsedNs, int64_t totalNs, size_t played, size_t steps) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f s / %.1f s, %zu/%zu événements", double(elapsedNs) / 1e9,
                  double(totalNs) / 1e9, played, steps);
    return text;
}

void ReplayProgress::show(int64_t elapsedNs, size_t played) {
    // lastShownNs_ starts at -1, so the first call always writes. After a write at 1.0 s, a call
    // at 1.2 s is skipped and a call at 1.25 s writes.
    if (!shown_ || (lastShownNs_ >= 0 && elapsedNs - lastShownNs_ < everyNs)) return;
    lastShownNs_ = elapsedNs;
    // Back to the start of the line, the figures, the rest of the line cleared.
    std::fprintf(out_, "\r%s\033[K", line(elapsedNs, totalNs_, played, steps_).c_str());
    std::fflush(out_);
    written_ = true;
}

void ReplayProgress::end() {
    if (!written_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    written_ = false;
}

} // namespace replay
