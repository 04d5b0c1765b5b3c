/*
 * Joins each side's received pieces into one stream and finds the first byte that differs outside
 * the ignored ranges. For both sides it keeps a window around that byte and the offset at which
 * the byte arrived. firstByteDifference produces the result that receivedDifference puts in words.
 */
#include "replay_compare.h"

#include "replay_listing.h"

#include <algorithm>
#include <cstdio>

namespace replay {

namespace {

// Bytes shown on each side of a difference.
constexpr size_t around = 8;

// A stream's bytes in one piece, with the offset each piece arrived at.
struct Stream {
    std::string bytes;
    // Sorted by first byte, since each entry takes the stream's length before its piece is
    // appended; an empty piece shares its first byte with the next one.
    std::vector<std::pair<size_t, int64_t>> pieces; // first byte, offset

    explicit Stream(const std::vector<ReceivedBytes>& received) {
        for (const auto& r : received) {
            pieces.emplace_back(bytes.size(), r.offsetUs);
            bytes += r.bytes;
        }
    }
    int64_t offsetOf(size_t index) const {
        // The INT64_MAX second member makes upper_bound pass every piece starting at index, so the
        // previous entry is the last piece starting at or before it. The result is 0 only for an
        // empty stream.
        auto after = std::upper_bound(pieces.begin(), pieces.end(), std::pair{index, INT64_MAX});
        return after == pieces.begin() ? 0 : std::prev(after)->second;
    }
};

bool isIgnored(size_t index, const std::vector<IgnoredBytes>& ignored) {
    return std::any_of(ignored.begin(), ignored.end(), [&](const IgnoredBytes& i) {
        // Written as a difference, so offset plus length is never computed and cannot overflow.
        return index >= i.offset && index - i.offset < i.length;
    });
}

ByteDifference::Side sideAt(const Stream& stream, size_t index) {
    ByteDifference::Side side;
    side.from = index > around ? index - around : 0;
    side.total = stream.bytes.size();
    if (index < stream.bytes.size()) {
        // Takes up to eight bytes before, the byte itself, and eight after. Index 20 gives bytes
        // 12 to 28 and index 3 gives bytes 0 to 11; substr stops at the stream's end.
        side.bytes = stream.bytes.substr(side.from, index - side.from + around + 1);
        side.atUs = stream.offsetOf(index);
    }
    return side;
}

std::string sideInWords(const char* name, const ByteDifference::Side& side) {
    std::string out = std::string("  ") + name;
    if (!side.atUs) return out + " : rien (" + std::to_string(side.total) + " octets en tout)\n";
    char when[48];
    std::snprintf(when, sizeof when, " (à %.6f s)", double(*side.atUs) / 1e6);
    return out + when + ", octets " + std::to_string(side.from) +
           " et suivants : " + bytesInWords(side.bytes, 2 * around + 1) + "\n";
}

} // namespace

std::optional<ByteDifference> firstByteDifference(const std::vector<ReceivedBytes>& expected,
                                                  const std::vector<ReceivedBytes>& received,
                                                  const std::vector<IgnoredBytes>& ignored) {
    const Stream want(expected), got(received);
    const size_t longest = std::max(want.bytes.size(), got.bytes.size());
    for (size_t i = 0; i < longest; ++i) {
        if (isIgnored(i, ignored)) continue;
        if (i < want.bytes.size() && i < got.bytes.size() && want.bytes[i] == got.bytes[i])
            continue;
        return ByteDifference{i, sideAt(want, i), sideAt(got, i)};
    }
    return std::nullopt;
}

std::string receivedDifference(const std::vector<ReceivedBytes>& expected,
                               const std::vector<ReceivedBytes>& received,
                               const std::vector<IgnoredBytes>& ignored) {
    const auto difference = firstByteDifference(expected, received, ignored);
    if (!difference) return {};
    return "Octets reçus différents à partir de l'octet " + std::to_string(difference->offset) +
           " :\n" + sideInWords("attendu", difference->expected) +
           sideInWords("reçu   ", difference->received);
}

} // namespace replay
