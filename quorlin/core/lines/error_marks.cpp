/*
 * Removes the kernel's error marks from raw bytes read in chunks that may split a mark; `state_`
 * carries a half-read mark from one `strip` call to the next. Each marked byte is written out as
 * the byte itself, and its index in `out` goes to `marks`.
 */
#include "lines/error_marks.h"

#include <cstring>

namespace quorlin {

namespace {
constexpr char escape = '\377';
} // namespace

size_t ErrorMarks::strip(const char* raw, size_t size, char* out, Mark* marks, size_t& markCount) {
    size_t written = 0;
    markCount = 0;
    size_t i = 0;
    while (i < size) {
        switch (state_) {
        case State::plain: {
            // Runs without an escape, nearly all of them, are copied whole.
            const void* found = std::memchr(raw + i, escape, size - i);
            // `end` is the escape's index, or `size` when the rest holds none.
            const size_t end = found ? size_t(static_cast<const char*>(found) - raw) : size;
            std::memcpy(out + written, raw + i, end - i);
            written += end - i;
            i = end;
            if (found) {
                state_ = State::afterEscape;
                // An escape that ends the chunk leaves `afterEscape` pending, which `mostOut`
                // counts as one more byte.
                ++i;
            }
            break;
        }
        case State::afterEscape:
            if (raw[i] == escape) {
                out[written++] = escape;
                ++i;
                state_ = State::plain;
            } else if (raw[i] == '\0') {
                ++i;
                state_ = State::afterEscapeZero;
            } else {
                // Not a mark: a \377 that came before the marks were asked for.
                out[written++] = escape;
                // `i` stays on this byte, so the plain state copies it next.
                state_ = State::plain;
            }
            break;
        case State::afterEscapeZero:
            // Example: \377 \0 'A' writes 'A' and records {its index, 'A'}.
            marks[markCount++] = {written, static_cast<unsigned char>(raw[i])};
            out[written++] = raw[i++];
            state_ = State::plain;
            break;
        }
    }
    return written;
}

} // namespace quorlin
