#pragma once
// The newest values of a series, at most `capacity` of them, oldest first. Its storage is taken
// once, when the capacity is set, so a window that slides every frame allocates nothing.

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

template <class T>
class SampleWindow {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Iterator() = default;
    Iterator(const SampleWindow* window, std::size_t index) : window_(window), index_(index) {}
    const T& operator*() const { return (*window_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const SampleWindow* window_ = nullptr;
    std::size_t index_ = 0;
  };

  SampleWindow() = default;
  explicit SampleWindow(std::size_t capacity) { set_capacity(capacity); }

  std::size_t capacity() const { return slots_.size(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // 0 is the oldest value.
  const T& operator[](std::size_t i) const { return slots_[(oldest_ + i) % slots_.size()]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

  // Adds the newest value; a full window drops its oldest. A window of capacity 0 keeps nothing.
  void push_back(const T& value) {
    if (slots_.empty()) return;
    if (size_ == slots_.size()) {
      slots_[oldest_] = value;
      oldest_ = (oldest_ + 1) % slots_.size();
    } else {
      slots_[(oldest_ + size_) % slots_.size()] = value;
      ++size_;
    }
  }
  // Keeps the newest values that fit.
  void set_capacity(std::size_t capacity) {
    if (capacity == slots_.size()) return;
    std::vector<T> kept;
    kept.reserve(capacity);
    for (std::size_t i = size_ > capacity ? size_ - capacity : 0; i < size_; ++i)
      kept.push_back((*this)[i]);
    size_ = kept.size();
    kept.resize(capacity);
    slots_ = std::move(kept);
    oldest_ = 0;
  }
  void clear() {
    size_ = 0;
    oldest_ = 0;
  }

 private:
  std::vector<T> slots_;
  std::size_t oldest_ = 0;
  std::size_t size_ = 0;
};

}  // namespace engine
