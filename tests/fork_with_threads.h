// GCC 12's AddressSanitizer takes none of its allocator's locks around fork:
// in a child of a program whose threads allocate, any allocation may wait for
// ever on a lock that one of the parent's threads held (seen in gdb, in the
// child's new threads). Tests whose child allocates while the parent's
// threads run are left to the other builds.
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_FORK_WITH_THREADS()                                                                   \
    GTEST_SKIP() << "the address sanitizer's allocator cannot be used in a child of fork"
#else
#define SKIP_FORK_WITH_THREADS() static_cast<void>(0)
#endif
