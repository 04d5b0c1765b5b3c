/*
 * Gathers each direction's bytes in a pending packet and ends it by gap, age or size. Ended
 * packets wait in ended_ until release finds no packet still under way that began earlier, so out_
 * gets them in order of first byte. add and tick end packets by the same test, and nextEndNs tells
 * a caller when tick next has work.
 */
#include "frame_cutter.h"

#include <algorithm>

namespace quorlin {

void FrameCutter::add(int direction, std::string_view bytes, int64_t arrivedNs) {
    Pending& packet = pending_[direction];
    // The test comes before appending, so a late chunk starts a new packet rather than joining the
    // stale one.
    if (!packet.bytes.empty() &&
        (arrivedNs - packet.lastNs > gapNs_ || arrivedNs - packet.firstNs >= longestNs))
        end(direction);
    while (!bytes.empty()) {
        if (packet.bytes.empty()) packet.firstNs = arrivedNs;
        const size_t taken = std::min(bytes.size(), mostBytes - packet.bytes.size());
        packet.bytes.append(bytes.substr(0, taken));
        packet.lastNs = arrivedNs;
        bytes.remove_prefix(taken);
        if (packet.bytes.size() == mostBytes || gapNs_ == 0) end(direction);
    }
    release();
}

void FrameCutter::tick(int64_t nowNs) {
    for (int direction = 0; direction < 2; ++direction) {
        const Pending& packet = pending_[direction];
        if (!packet.bytes.empty() &&
            (nowNs - packet.lastNs > gapNs_ || nowNs - packet.firstNs >= longestNs))
            end(direction);
    }
    release();
}

void FrameCutter::flush() {
    end(0);
    end(1);
    release();
}

std::optional<int64_t> FrameCutter::nextEndNs() const {
    std::optional<int64_t> next;
    for (const Pending& packet : pending_) {
        if (packet.bytes.empty()) continue;
        // The gap test is strict, so the earliest end is one nanosecond past lastNs + gapNs_.
        const int64_t at = std::min(packet.lastNs + gapNs_ + 1, packet.firstNs + longestNs);
        next = next ? std::min(*next, at) : at;
    }
    return next;
}

void FrameCutter::end(int direction) {
    Pending& packet = pending_[direction];
    if (packet.bytes.empty()) return;
    ended_.push_back({direction, std::move(packet.bytes), packet.firstNs});
    // Leaves the moved-from string empty for the next packet.
    packet.bytes.clear();
}

void FrameCutter::release() {
    std::stable_sort(ended_.begin(), ended_.end(),
                     [](const Packet& a, const Packet& b) { return a.firstNs < b.firstNs; });
    size_t released = 0;
    for (; released < ended_.size(); ++released) {
        const int64_t first = ended_[released].firstNs;
        const bool preceded =
            std::any_of(std::begin(pending_), std::end(pending_), [first](const Pending& p) {
                return !p.bytes.empty() && p.firstNs < first;
            });
        // Stops at the first held packet so later ones cannot overtake it: one ended with its
        // first byte at 20 waits while the other direction's packet begun at 10 is under way.
        if (preceded) break;
        out_(std::move(ended_[released]));
    }
    ended_.erase(ended_.begin(), ended_.begin() + long(released));
}

} // namespace quorlin
