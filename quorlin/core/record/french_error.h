// The system's errors in French, for the record's messages on stderr, which
// are in French: strerror's text follows the locale, most often English.
#pragma once

namespace quorlin {

// What `error` (an errno value) means, for those a record can meet; others
// by their number. Valid until the next call on the same thread.
const char* frenchErrorText(int error) noexcept;

} // namespace quorlin
