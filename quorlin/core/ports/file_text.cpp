/*
 * Reads small files whole through plain descriptor reads, retrying reads interrupted by a signal;
 * fileFirstLine builds on fileText.
 */
#include "ports/file_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorlin {

std::optional<std::string> fileText(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    // The loop ends at end of file (n == 0) or on a real error, which leaves n negative and makes
    // the whole result empty.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(chunk, size_t(n));
    close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

std::string fileFirstLine(const std::string& path) {
    const std::string text = fileText(path).value_or("");
    return text.substr(0, text.find('\n'));
}

} // namespace quorlin
