// Small files read whole (sysfs, /proc, /etc), opened close-on-exec: a
// program that starts another from a thread of its own meanwhile must not
// hand it our descriptors.
#pragma once

#include <optional>
#include <string>

namespace quorlin {

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> fileText(const std::string& path);
// Its first line, without the newline; empty when it cannot be read.
std::string fileFirstLine(const std::string& path);

} // namespace quorlin
