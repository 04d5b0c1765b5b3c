// Pseudo-random bit sequences of the kinds line testers send (ITU-T O.150):
// PRBS-7, PRBS-15 and PRBS-23, cut into characters of a line's data bits, so
// that a check with fewer than 8 data bits fills those bits only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorlin {

class Prbs {
  public:
    // `order`: 7, 15 or 23; `dataBits`: 5 to 8.
    Prbs(int order, int dataBits);
    static bool known(int order) { return order == 7 || order == 15 || order == 23; }

    // The next character, low bit first as the line sends it.
    uint8_t next();
    // The next `count` characters.
    std::string next(size_t count);

  private:
    int bit();

    const int order_, tap_, dataBits_;
    uint32_t state_;
};

} // namespace quorlin
