// What came back held against what was sent, character by character: bit
// errors where a character differs, and characters lost or added, found by
// finding the sent stream again in what came, so that one lost character is
// not counted as a burst of bit errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

class StreamComparison {
  public:
    enum class FaultKind { bitErrors, lost, added };
    struct Fault {
        FaultKind kind;
        uint64_t offset; // in the sent stream
        int64_t atNs;    // when what showed it came
    };
    struct Counts {
        uint64_t sent = 0, received = 0;
        uint64_t bitErrors = 0, erroredCharacters = 0;
        uint64_t lost = 0, added = 0;
        // Lost in blocks longer than a search places (counted from what the
        // stream went on with), and not come back at the end.
        uint64_t lostUnplaced = 0, neverCame = 0;
        std::optional<Fault> first;
        bool clean() const { return bitErrors == 0 && lost == 0 && added == 0 && neverCame == 0; }
    };

    // `dataBits`: the bits of a character that count.
    explicit StreamComparison(int dataBits) : mask_(uint8_t((1u << dataBits) - 1)) {}

    void sent(std::string_view bytes);
    void received(std::string_view bytes, int64_t atNs);
    // The end: what is left is decided on what there is, and what was sent
    // and never came is counted.
    void finish();
    const Counts& counts() const { return counts_; }
    // Sent and not yet come back (or not yet placed).
    uint64_t inFlight() const { return sent_.size() - sentAt_; }

  private:
    void decide(bool final);
    // Whether `length` characters from received index i match sent index p.
    bool matches(size_t i, size_t p, size_t length) const;
    void fault(FaultKind kind, uint64_t offset, int64_t atNs);

    const uint8_t mask_;
    std::string sent_, received_; // not yet decided, from sentAt_ and receivedAt_
    size_t sentAt_ = 0, receivedAt_ = 0;
    uint64_t sentBase_ = 0; // the sent stream's offset of sent_[0]
    int64_t lastNs_ = 0;
    Counts counts_;
};

} // namespace quorlin
