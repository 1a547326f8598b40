#pragma once
// One component type's values in a table, row by row in one block of memory, with their ticks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/ecs/component.hpp"
#include "engine/ecs/tick_column.hpp"

namespace engine::detail {

class Column {
 public:
  explicit Column(const ComponentInfo& info)
      : info_(&info), value_size_(info.size), trivial_(info.trivial) {}
  Column(Column&& other) noexcept
      : info_(other.info_),
        value_size_(other.value_size_),
        trivial_(other.trivial_),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        ticks_(std::move(other.ticks_)) {}
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;
  Column& operator=(Column&&) = delete;
  ~Column();

  const ComponentInfo& info() const { return *info_; }
  size_t size() const { return size_; }
  void* data() { return data_; }
  void* at(uint32_t row) { return data_ + size_t{row} * value_size_; }
  TickColumn& ticks() { return ticks_; }

  // Room for the next row, which the caller constructs at once (then `size()` counts it).
  [[gnu::always_inline]] void* push_uninitialised(Tick added, Tick changed) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    ticks_.push_reserved(added, changed);  // `grow` keeps the ticks' room in step
    return at(static_cast<uint32_t>(size_++));
  }
  template <class C>
  void push(C&& value, Tick tick) {
    ::new (push_uninitialised(tick, tick)) std::remove_cvref_t<C>(std::forward<C>(value));
  }
  // Moves row `row` of `from` (same type) to the end of this column; `from` keeps a hole there.
  void push_from(Column& from, uint32_t row) {
    void* target = push_uninitialised(from.ticks_.added(row), from.ticks_.changed(row));
    relocate(target, from.at(row));
  }
  // Fills the hole at `row` (its value already moved or ended) with the last row.
  [[gnu::always_inline]] void fill_hole(uint32_t row) {
    const uint32_t last = static_cast<uint32_t>(size_ - 1);
    if (row != last) relocate(at(row), at(last));
    ticks_.fill_hole(row);
    --size_;
  }
  void swap_remove(uint32_t row) {
    if (!trivial_) info_->destroy(at(row));
    fill_hole(row);
  }

 private:
  void relocate(void* to, void* from) {
    if (!trivial_) {
      info_->relocate(to, from, 1);
      return;
    }
    // Fixed sizes copy inline; the common component sizes avoid a call.
    switch (value_size_) {
      case 4:
        std::memcpy(to, from, 4);
        break;
      case 8:
        std::memcpy(to, from, 8);
        break;
      case 12:
        std::memcpy(to, from, 12);
        break;
      case 16:
        std::memcpy(to, from, 16);
        break;
      default:
        std::memcpy(to, from, value_size_);
    }
  }
  [[gnu::noinline]] void grow();

  const ComponentInfo* info_;
  size_t value_size_;
  bool trivial_;
  std::byte* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  TickColumn ticks_;
};

}  // namespace engine::detail
