// Received bytes kept by the library, so that nothing the kernel had is lost
// when the device goes away. A ring of fixed capacity: what does not fit stays
// with whoever had it (the kernel, the plug), and the queue's memory never
// grows past its capacity.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorlin {

class ByteQueue {
  public:
    explicit ByteQueue(size_t capacity) : ring_(capacity) {}

    // Appends what fits; the count appended.
    size_t append(const char* data, size_t size);
    size_t size() const { return size_; }
    size_t room() const { return ring_.size() - size_; }
    bool empty() const { return size_ == 0; }
    int front() const { return static_cast<unsigned char>(ring_[head_]); }
    // Moves up to `most` bytes from the front to the end of `out`; when the
    // memory for them cannot be had (std::bad_alloc), none moves.
    void take(size_t most, std::string& out);
    void pop();
    void clear() { head_ = size_ = 0; }

  private:
    std::vector<char> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
};

} // namespace quorlin
