// Messages for the program's standard error, which the library must never
// wait on: it may be a full pipe that nobody reads, or a stopped terminal.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quorlin {

// Writes the pieces, one after the other and cut to PIPE_BUF bytes in all, in
// one go if they can go at once, else drops them. Never blocks, allocates
// nothing, raises no SIGPIPE, leaves the program's descriptor and its flags as
// they are.
void tellStandardError(std::initializer_list<std::string_view> pieces) noexcept;

} // namespace quorlin
