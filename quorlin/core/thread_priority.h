// The calling thread's scheduling priority, raised and put back.
#pragma once

namespace quorlin {

// As high as the system allows: a real-time policy where permitted, else the
// best nice value. The first call remembers what was there.
void raiseThreadPriority();
// Puts back what the first raise found; nothing when not raised.
void restoreThreadPriority();
// The calling thread's nice value as it was before a raise, else as it is.
int normalThreadNice();

} // namespace quorlin
