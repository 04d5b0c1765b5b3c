// The one place where the network code sleeps: every wait for a socket, a
// connection or a name lookup goes through it.
#pragma once

#include <cstdint>

namespace quorlin {

// Sleeps until `fd` reports one of `events` (or an error or hang-up, which
// poll always reports) or the steady clock reaches `deadlineNs`. The events
// seen, 0 when the deadline came first.
short waitForEvents(int fd, short events, int64_t deadlineNs);

} // namespace quorlin
