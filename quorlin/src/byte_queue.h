// Received bytes kept by the library, so that nothing the kernel had is lost
// when the device goes away.
#pragma once

#include <cstddef>
#include <string>

namespace quorlin {

class ByteQueue {
  public:
    void append(const char* data, size_t size) { bytes_.append(data, size); }
    size_t size() const { return bytes_.size() - head_; }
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

    std::string bytes_;
    size_t head_ = 0;
};

} // namespace quorlin
