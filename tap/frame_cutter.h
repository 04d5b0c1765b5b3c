// Cuts the bytes of a link's two directions into packets as a frame-based
// protocol (Modbus RTU) does: a packet ends once its direction has been quiet
// for the gap, and in any case at 4096 bytes or 50 ms after its first byte,
// so that a stream never quiet still shows. Packets come out in the order of
// their first bytes, whichever direction ends first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

class FrameCutter {
  public:
    static constexpr size_t mostBytes = 4096;
    static constexpr int64_t longestNs = 50'000'000;

    struct Packet {
        int direction; // 0 or 1
        std::string bytes;
        int64_t firstNs; // when its first byte came
    };

    // A gap of 0 keeps each chunk as it was added.
    FrameCutter(int64_t gapNs, std::function<void(Packet&&)> out)
        : gapNs_(gapNs), out_(std::move(out)) {}

    // Bytes of one direction that came at `arrivedNs`.
    void add(int direction, std::string_view bytes, int64_t arrivedNs);
    // Ends the packets whose time is up by `nowNs`.
    void tick(int64_t nowNs);
    // Ends every packet now: before an event that must keep its place.
    void flush();
    // When a packet's time will be up, if one is under way.
    std::optional<int64_t> nextEndNs() const;

  private:
    struct Pending {
        std::string bytes;
        int64_t firstNs = 0, lastNs = 0;
    };
    void end(int direction);
    // Hands out the ended packets that no packet still under way precedes.
    void release();

    const int64_t gapNs_;
    std::function<void(Packet&&)> out_;
    Pending pending_[2];
    std::vector<Packet> ended_;
};

} // namespace quorlin
