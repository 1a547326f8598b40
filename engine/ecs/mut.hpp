#pragma once
// Mutable access that records a change: dereferencing stamps the value as changed, reading
// through read() does not. A Mut may be empty (an optional term, a missing resource).

#include <concepts>

#include "engine/ecs/tick.hpp"
#include "engine/ecs/tick_column.hpp"

namespace engine {

template <class T>
class Mut {
 public:
  Mut() = default;
  // Row `row` of a column of components (or a resource, a column of one).
  Mut(T* value, detail::TickColumn* ticks, uint32_t row, Tick this_run, Tick last_run)
      : value_(value), ticks_(ticks), row_(row), this_run_(this_run), last_run_(last_run) {}

  explicit operator bool() const { return value_ != nullptr; }

  T* operator->() const {
    set_changed();
    return value_;
  }
  T& operator*() const {
    set_changed();
    return *value_;
  }
  const T& read() const { return *value_; }
  // Mutable access that does not count as a change.
  T& bypass_change_detection() const { return *value_; }

  void set_changed() const {
    // Once is enough: a pass that writes a value three times stamps it once.
    if (marked_) return;
    marked_ = true;
    ticks_->mark_changed(row_, this_run_);
  }
  bool is_added() const { return ticks_->added(row_) > last_run_; }
  bool is_changed() const { return ticks_->changed(row_) > last_run_; }

  // Assigns and marks changed only when the value differs; returns whether it did.
  bool set_if_neq(const T& value) const requires std::equality_comparable<T> {
    if (*value_ == value) return false;
    *value_ = value;
    set_changed();
    return true;
  }

 private:
  T* value_ = nullptr;
  detail::TickColumn* ticks_ = nullptr;
  uint32_t row_ = 0;
  mutable bool marked_ = false;
  Tick this_run_ = 0;
  Tick last_run_ = 0;
};

}  // namespace engine
