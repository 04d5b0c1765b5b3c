/*
 * Steps back from `most` past continuation bytes (top bits 10), so the cut lands before a
 * character's first byte.
 */
#include "record/utf8_cut.h"

namespace quorlin {

size_t utf8CutLength(std::string_view text, size_t most) {
    if (text.size() <= most) return text.size();
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

} // namespace quorlin
