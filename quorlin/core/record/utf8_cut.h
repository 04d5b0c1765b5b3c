// Where a UTF-8 text may be cut short without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorlin {

// The longest length up to `most` at which `text` ends on a whole character:
// a cut never falls before a continuation byte.
size_t utf8CutLength(std::string_view text, size_t most);

} // namespace quorlin
