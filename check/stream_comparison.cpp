#include "stream_comparison.h"

#include <algorithm>
#include <bit>

namespace quorlin {

namespace {
// Characters that must match for a place to be taken as found: 64 bits of a
// pseudo-random pattern.
constexpr size_t confirm = 8;
// How far added characters are looked for; lost ones, in all that was sent.
constexpr size_t addedSearch = 64;
// Lost blocks up to this long are placed one by one; longer ones are
// counted, and said to be a block the search could not place.
constexpr size_t lostPlaced = 4096;
} // namespace

void StreamComparison::sent(std::string_view bytes) {
    sent_.append(bytes);
    counts_.sent += bytes.size();
}

void StreamComparison::received(std::string_view bytes, int64_t atNs) {
    received_.append(bytes);
    counts_.received += bytes.size();
    lastNs_ = atNs;
    decide(false);
}

void StreamComparison::finish() {
    decide(true);
    counts_.neverCame += sent_.size() - sentAt_;
    if (sent_.size() > sentAt_) fault(FaultKind::lost, sentBase_ + sentAt_, lastNs_);
    sentBase_ += sent_.size();
    sent_.clear();
    sentAt_ = 0;
}

bool StreamComparison::matches(size_t i, size_t p, size_t length) const {
    if (i + length > received_.size() || p + length > sent_.size()) return false;
    for (size_t k = 0; k < length; ++k)
        if (((received_[i + k] ^ sent_[p + k]) & mask_) != 0) return false;
    return true;
}

void StreamComparison::fault(FaultKind kind, uint64_t offset, int64_t atNs) {
    if (!counts_.first) counts_.first = Fault{kind, offset, atNs};
}

void StreamComparison::decide(bool final) {
    size_t i = receivedAt_, p = sentAt_;
    while (i < received_.size()) {
        if (p >= sent_.size()) {
            // More came than was sent: added, once nothing more can be sent.
            if (!final) break;
            fault(FaultKind::added, sentBase_ + p, lastNs_);
            counts_.added += received_.size() - i;
            i = received_.size();
            break;
        }
        if (((received_[i] ^ sent_[p]) & mask_) == 0) {
            ++i;
            ++p;
            continue;
        }
        // A mismatch: decided once enough has come to tell its kind.
        if (!final && received_.size() - i < confirm + addedSearch) break;
        const size_t length =
            final ? std::min(confirm, std::min(received_.size() - i - 1, sent_.size() - p - 1))
                  : confirm;
        const uint64_t offset = sentBase_ + p;
        if (length == 0 || matches(i + 1, p + 1, length)) {
            counts_.bitErrors +=
                uint64_t(std::popcount(uint8_t((received_[i] ^ sent_[p]) & mask_)));
            ++counts_.erroredCharacters;
            fault(FaultKind::bitErrors, offset, lastNs_);
            ++i;
            ++p;
            continue;
        }
        bool placed = false;
        for (size_t k = 1; !placed && p + k + length <= sent_.size(); ++k)
            if (matches(i, p + k, length)) {
                counts_.lost += k;
                if (k > lostPlaced) counts_.lostUnplaced += k;
                fault(FaultKind::lost, offset, lastNs_);
                p += k;
                placed = true;
            }
        for (size_t j = 1; !placed && j <= addedSearch && i + j + length <= received_.size(); ++j)
            if (matches(i + j, p, length)) {
                counts_.added += j;
                fault(FaultKind::added, offset, lastNs_);
                i += j;
                placed = true;
            }
        if (placed) continue;
        // Nothing places it: a burst, counted bit by bit.
        counts_.bitErrors += uint64_t(std::popcount(uint8_t((received_[i] ^ sent_[p]) & mask_)));
        ++counts_.erroredCharacters;
        fault(FaultKind::bitErrors, offset, lastNs_);
        ++i;
        ++p;
    }
    receivedAt_ = i;
    sentAt_ = p;
    // What is decided is let go of, now and then.
    if (sentAt_ > (1u << 16) || receivedAt_ > (1u << 16)) {
        sent_.erase(0, sentAt_);
        sentBase_ += sentAt_;
        sentAt_ = 0;
        received_.erase(0, receivedAt_);
        receivedAt_ = 0;
    }
}

} // namespace quorlin
