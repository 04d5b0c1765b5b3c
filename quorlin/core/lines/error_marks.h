// The kernel's marks of bytes received in error (PARMRK): a byte in error
// comes as \377 \0 X, a break as \377 \0 \0, a data \377 as \377 \377. The
// marks are taken out so that the bytes read as they would without them.
#pragma once

#include <cstddef>

namespace quorlin {

class ErrorMarks {
  public:
    // Where a marked byte ended up among the bytes written out.
    struct Mark {
        size_t at;          // its index in `out`
        unsigned char byte; // 0 for a break, which the mark does not tell from a 0 in error
    };

    // The most bytes that `size` raw bytes can give, with what is pending.
    size_t mostOut(size_t size) const { return size + (state_ == State::afterEscape ? 1 : 0); }
    // Takes `size` raw bytes, which may end or start within a mark; writes
    // the bytes without marks to `out` (room for mostOut(size)) and where a
    // mark was to `marks` (room for size / 2 + 1). Returns the count written,
    // and sets `markCount`.
    size_t strip(const char* raw, size_t size, char* out, Mark* marks, size_t& markCount);
    // Forgets a mark begun in bytes that were thrown away.
    void reset() { state_ = State::plain; }

  private:
    enum class State { plain, afterEscape, afterEscapeZero };
    State state_ = State::plain;
};

} // namespace quorlin
