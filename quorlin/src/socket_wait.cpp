#include "socket_wait.h"

#include "steady_clock.h"

#include <cerrno>
#include <poll.h>

namespace quorlin {

short waitForEvents(int fd, short events, int64_t deadlineNs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int64_t leftNs = deadlineNs - steady::nowNs();
        // Rounded up, so that the wait never ends before the deadline.
        const int timeoutMs = leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
        const int ready = poll(&p, 1, timeoutMs);
        if (ready > 0) return p.revents;
        if (ready < 0 && errno != EINTR) return POLLERR;
        if (timeoutMs == 0) return 0;
    }
}

} // namespace quorlin
