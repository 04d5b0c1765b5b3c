#include "lines/network/socket_wait.h"

#include "opening_wait.h"

#include <cerrno>
#include <poll.h>

namespace quorlin {

short waitForEvents(int fd, short events, int64_t deadlineNs) {
    pollfd p{fd, events, 0};
    for (;;) {
        // Within OPENCOM the caller's callback runs between slices of the wait.
        const int ready = pollCallingBack(p, deadlineNs);
        if (ready > 0) return p.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

} // namespace quorlin
