#include "standard_error.h"

#include "signal_held.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

void tellStandardError(std::initializer_list<std::string_view> pieces) noexcept {
    char text[PIPE_BUF];
    size_t size = 0;
    for (const std::string_view piece : pieces) {
        const size_t taken = std::min(piece.size(), sizeof text - size);
        std::memcpy(text + size, piece.data(), taken);
        size += taken;
    }
    const std::string_view message(text, size);
    struct stat target {};
    if (fstat(STDERR_FILENO, &target) != 0) return;
    // A closed pipe raises SIGPIPE in the writing thread.
    const SignalHeld pipeSignal(SIGPIPE);
    if (S_ISREG(target.st_mode)) {
        // Never waits on a reader; the program's own offset is shared.
        (void)!write(STDERR_FILENO, message.data(), message.size());
    } else if (S_ISSOCK(target.st_mode)) {
        (void)!send(STDERR_FILENO, message.data(), message.size(), MSG_DONTWAIT);
    } else {
        // Non-blocking on a description of its own: setting O_NONBLOCK on
        // the program's descriptor would change it for the program too. A
        // pipe or a terminal opened again this way is the same pipe or
        // terminal; a FIFO with no reader left refuses the opening.
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own < 0) return;
        (void)!write(own, message.data(), message.size());
        close(own);
    }
}

} // namespace quorlin
