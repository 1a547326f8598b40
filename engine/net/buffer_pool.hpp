#pragma once
// Byte buffers kept for reuse, so that messages received every update need no new storage. A
// pool keeps a few buffers holding together at most `max_bytes`, so what it keeps stays within a
// channel's memory limit whatever a peer sends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::net {

class BufferPool {
 public:
  static constexpr std::size_t kMaxBuffers = 4;

  explicit BufferPool(std::size_t max_bytes) : max_bytes_(max_bytes) {
    buffers_.reserve(kMaxBuffers);
  }

  // An empty buffer: the kept one with the most storage, or a new one without any.
  std::vector<std::uint8_t> take() {
    if (buffers_.empty()) return {};
    auto largest = std::max_element(buffers_.begin(), buffers_.end(),
                                    [](auto& a, auto& b) { return a.capacity() < b.capacity(); });
    std::vector<std::uint8_t> buffer = std::move(*largest);
    *largest = std::move(buffers_.back());
    buffers_.pop_back();
    bytes_ -= buffer.capacity();
    return buffer;
  }

  // Keeps the buffer's storage when there is room for it; otherwise it is freed.
  void give(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() == 0 || buffers_.size() == kMaxBuffers ||
        bytes_ + buffer.capacity() > max_bytes_)
      return;
    buffer.clear();
    bytes_ += buffer.capacity();
    buffers_.push_back(std::move(buffer));
  }

  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::vector<std::vector<std::uint8_t>> buffers_;
};

}  // namespace engine::net
