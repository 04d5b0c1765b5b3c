/*
 * Keeps bytes in a fixed ring: head_ marks the oldest byte, size_ counts the bytes held, and the
 * free end is at (head_ + size_) modulo capacity. Both append and take copy in at most two pieces,
 * one up to the ring's end and one from its start.
 */
#include "byte_queue.h"

#include <algorithm>
#include <cstring>

namespace quorlin {

size_t ByteQueue::append(const char* data, size_t size) {
    const size_t count = std::min(size, room());
    const size_t tail = (head_ + size_) % ring_.size();
    // Example: capacity 8, head_ 6, size_ 1 gives tail 7, and appending 3 bytes writes 1 at index
    // 7 and 2 at index 0.
    const size_t first = std::min(count, ring_.size() - tail);
    std::memcpy(ring_.data() + tail, data, first);
    std::memcpy(ring_.data(), data + first, count - first);
    size_ += count;
    return count;
}

void ByteQueue::take(size_t most, std::string& out) {
    const size_t count = std::min(most, size_);
    // Reading likewise splits at the ring's end; the second append gets 0 bytes when the data
    // doesn't wrap.
    const size_t first = std::min(count, ring_.size() - head_);
    out.reserve(out.size() + count); // the only step that may fail
    out.append(ring_.data() + head_, first);
    out.append(ring_.data(), count - first);
    head_ = (head_ + count) % ring_.size();
    size_ -= count;
}

void ByteQueue::pop() {
    head_ = (head_ + 1) % ring_.size();
    --size_;
}

} // namespace quorlin
