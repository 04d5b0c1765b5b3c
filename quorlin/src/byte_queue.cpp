/*
 * A head index moves past bytes read instead of erasing them; compact frees that read prefix only
 * when it pays.
 */
#include "byte_queue.h"

#include <algorithm>

namespace quorlin {

size_t ByteQueue::append(const char* data, size_t size) {
    const size_t count = std::min(size, room());
    bytes_.append(data, count);
    return count;
}

void ByteQueue::take(size_t most, std::string& out) {
    const size_t count = std::min(most, size());
    out.assign(bytes_, head_, count);
    head_ += count;
    compact();
}

void ByteQueue::pop() {
    ++head_;
    compact();
}

void ByteQueue::compact() {
    // Erasing waits until over 4096 read bytes are more than half the string.
    if (head_ == bytes_.size()) {
        clear();
    } else if (head_ > 4096 && head_ > bytes_.size() / 2) {
        bytes_.erase(0, head_);
        head_ = 0;
    }
}

} // namespace quorlin
