// Received bytes kept by the library, so that nothing the kernel had is lost
// when the device goes away. It holds at most its capacity: what does not fit
// stays with whoever had it (the kernel, the plug).
#pragma once

#include <cstddef>
#include <string>

namespace quorlin {

class ByteQueue {
  public:
    explicit ByteQueue(size_t capacity) : capacity_(capacity) {}

    // Appends what fits; the count appended.
    size_t append(const char* data, size_t size);
    size_t size() const { return bytes_.size() - head_; }
    size_t room() const { return capacity_ - size(); }
    bool empty() const { return size() == 0; }
    int front() const { return static_cast<unsigned char>(bytes_[head_]); }
    // Moves up to `most` bytes from the front into `out`.
    void take(size_t most, std::string& out);
    void pop();
    void clear() {
        bytes_.clear();
        head_ = 0;
    }

  private:
    void compact();

    size_t capacity_;
    std::string bytes_;
    size_t head_ = 0;
};

} // namespace quorlin
