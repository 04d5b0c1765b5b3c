/*
 * Steps a shift register of `order` bits, started all ones, one output bit per step, and packs
 * dataBits such bits into each character, the first bit lowest.
 */
#include "prbs.h"

namespace quorlin {

namespace {
// The feedback taps of x^7 + x^6 + 1, x^15 + x^14 + 1 and x^23 + x^18 + 1.
int tapOf(int order) {
    // Any order other than 7 or 15 takes 18, the tap for 23.
    return order == 7 ? 6 : order == 15 ? 14 : 18;
}
} // namespace

Prbs::Prbs(int order, int dataBits)
    : order_(order), tap_(tapOf(order)), dataBits_(dataBits), state_((1u << order) - 1) {}

int Prbs::bit() {
    // Bits are counted from 1, so bit order_ is the register's top bit; the output is also shifted
    // back in at the bottom.
    const int out = int(((state_ >> (order_ - 1)) ^ (state_ >> (tap_ - 1))) & 1);
    state_ = ((state_ << 1) | uint32_t(out)) & ((1u << order_) - 1);
    return out;
}

uint8_t Prbs::next() {
    uint8_t character = 0;
    for (int i = 0; i < dataBits_; ++i) character |= uint8_t(bit() << i);
    return character;
}

std::string Prbs::next(size_t count) {
    std::string characters(count, '\0');
    for (char& c : characters) c = char(next());
    return characters;
}

} // namespace quorlin
