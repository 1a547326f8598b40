#pragma once
// A bounded single-producer single-consumer queue: one thread pushes, one other pops, neither
// locks nor allocates after construction. The mixer thread reads its commands through it.

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace engine::audio {

template <class T>
requires std::is_trivially_copyable_v<T>
class SpscQueue {
 public:
  // Holds at least `capacity` items (rounded up to a power of two).
  explicit SpscQueue(size_t capacity)
      : mask_(std::bit_ceil(capacity < 2 ? size_t{2} : capacity) - 1),
        items_(std::make_unique<T[]>(mask_ + 1)) {}

  // Producer side. False when the queue is full (nothing is written).
  bool push(const T& item) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_cache_ > mask_) {
      head_cache_ = head_.load(std::memory_order_acquire);
      if (tail - head_cache_ > mask_) return false;
    }
    items_[tail & mask_] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. Nothing when the queue is empty.
  std::optional<T> pop() {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_cache_) {
      tail_cache_ = tail_.load(std::memory_order_acquire);
      if (head == tail_cache_) return std::nullopt;
    }
    T item = items_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return item;
  }

  size_t capacity() const { return mask_ + 1; }

 private:
  const size_t mask_;
  std::unique_ptr<T[]> items_;
  // Each side's index on its own cache line, with a cached copy of the other side's.
  alignas(64) std::atomic<size_t> head_{0};
  size_t tail_cache_ = 0;
  alignas(64) std::atomic<size_t> tail_{0};
  size_t head_cache_ = 0;
};

}  // namespace engine::audio
