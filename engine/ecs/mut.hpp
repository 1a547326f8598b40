#pragma once
// Mutable access that records a change: dereferencing stamps the value as changed, reading
// through read() does not. A Mut may be empty (an optional term, a missing resource).

#include <concepts>

#include "engine/ecs/tick.hpp"

namespace engine {

template <class T>
class Mut {
 public:
  Mut() = default;
  Mut(T* value, Tick* added, Tick* changed, Tick this_run, Tick last_run)
      : value_(value), added_(added), changed_(changed), this_run_(this_run), last_run_(last_run) {}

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

  void set_changed() const { *changed_ = this_run_; }
  bool is_added() const { return *added_ > last_run_; }
  bool is_changed() const { return *changed_ > last_run_; }

  // Assigns and marks changed only when the value differs; returns whether it did.
  bool set_if_neq(const T& value) const
    requires std::equality_comparable<T>
  {
    if (*value_ == value) return false;
    *value_ = value;
    set_changed();
    return true;
  }

 private:
  T* value_ = nullptr;
  Tick* added_ = nullptr;
  Tick* changed_ = nullptr;
  Tick this_run_ = 0;
  Tick last_run_ = 0;
};

}  // namespace engine
