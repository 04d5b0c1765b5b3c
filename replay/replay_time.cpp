/*
 * Scales microseconds to nanoseconds over the speed, clamping before the cast so tiny speeds
 * cannot overflow it.
 */
#include "replay_time.h"

namespace replay {

int64_t scaledNs(int64_t offsetUs, double speed) {
    const double ns = double(offsetUs) * 1e3 / speed;
    if (ns >= double(farthestNs)) return farthestNs;
    if (ns <= -double(farthestNs)) return -farthestNs;
    return int64_t(ns);
}

} // namespace replay
