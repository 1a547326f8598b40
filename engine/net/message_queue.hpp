#pragma once
// Messages waiting their turn (to be sent, or read once delivered), oldest first, in a ring that
// grows only when the backlog passes its largest size so far.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::net {

class MessageQueue {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const std::vector<std::uint8_t>& front() const { return ring_[head_]; }

  void push(std::vector<std::uint8_t> message) {
    if (size_ == ring_.size()) {
      std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(head_), ring_.end());
      head_ = 0;
      ring_.resize(std::max<std::size_t>(4, 2 * ring_.size()));
    }
    ring_[(head_ + size_) % ring_.size()] = std::move(message);
    ++size_;
  }

  // The oldest message; the queue must not be empty.
  std::vector<std::uint8_t> pop() {
    std::vector<std::uint8_t> message = std::move(ring_[head_]);
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return message;
  }

 private:
  std::vector<std::vector<std::uint8_t>> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace engine::net
