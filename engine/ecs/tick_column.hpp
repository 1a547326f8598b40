#pragma once
// The added and changed ticks of a column of components, one pair per row.
//
// A pass that writes row after row stamps them as one range instead of row by row: the run
// being written grows by one per row, and when a new run starts a long finished one is kept
// as a range of its own, which the next pass over the same rows replaces whole. A row's
// changed tick is the newest of its own tick and the ranges that cover it, so a pass over a
// million rows writes two numbers, not a million.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/ecs/tick.hpp"

namespace engine::detail {

class TickColumn {
 public:
  TickColumn() = default;
  TickColumn(TickColumn&&) noexcept = default;
  TickColumn& operator=(TickColumn&&) noexcept = default;

  size_t size() const { return size_; }
  void reserve(size_t rows) {
    if (rows > capacity_) grow(rows);
  }
  [[gnu::always_inline]] void push(Tick added, Tick changed) {
    if (size_ == capacity_) [[unlikely]]
      grow(capacity_ * 2 + 1);
    push_reserved(added, changed);
  }
  // A push into room `reserve` made.
  [[gnu::always_inline]] void push_reserved(Tick added, Tick changed) {
    rows_[size_] = {added, changed};
    ++size_;
  }

  Tick added(uint32_t row) const { return rows_[row].added; }
  Tick changed(uint32_t row) const {
    Tick tick = rows_[row].changed;
    if (run_.covers(row)) tick = std::max(tick, run_.tick);
    if (kept_.covers(row)) tick = std::max(tick, kept_.tick);
    return tick;
  }

  // Marks `row` changed at `tick`.
  void mark_changed(uint32_t row, Tick tick) {
    // The next row of the run. The end is stored from `row`, not incremented, so a pass
    // carries no dependency through memory from one row to the next.
    if (row == run_.end && tick == run_.tick) [[likely]] {
      run_.end = row + 1;
      return;
    }
    start_run(row, tick);
  }
  // A replaced value: its own tick, newer than any range.
  void set_changed(uint32_t row, Tick tick) { rows_[row].changed = tick; }

  // Fills the hole at `row` with the last row (rows move only here and at the end).
  [[gnu::always_inline]] void fill_hole(uint32_t row) {
    if (run_.end != 0 || kept_.end != 0) settle();
    rows_[row] = rows_[size_ - 1];
    --size_;
  }

 private:
  struct Range {
    uint32_t begin = 0;
    uint32_t end = 0;
    Tick tick = 0;
    bool covers(uint32_t row) const { return row >= begin && row < end; }
    uint32_t size() const { return end - begin; }
  };
  // Shorter runs go into the rows at once.
  static constexpr uint32_t kKeptRun = 64;

  void start_run(uint32_t row, Tick tick) {
    if (run_.covers(row) && tick <= run_.tick) return;
    finish(run_);
    run_ = Range{row, row + 1, tick};
  }
  void finish(const Range& range) {
    if (range.size() < kKeptRun) {
      write(range);
      return;
    }
    // The kept range may go only when the new one covers it and is not older.
    if (range.begin > kept_.begin || range.end < kept_.end || range.tick < kept_.tick) {
      write(kept_);
    }
    kept_ = range;
  }
  void write(const Range& range) {
    for (uint32_t row = range.begin; row < range.end; ++row) {
      rows_[row].changed = std::max(rows_[row].changed, range.tick);
    }
  }
  // Writes both ranges into the rows, before rows move.
  [[gnu::noinline]] void settle() {
    write(run_);
    write(kept_);
    run_ = kept_ = Range{};
  }

  [[gnu::noinline]] void grow(size_t capacity) {
    auto rows = std::make_unique_for_overwrite<Ticks[]>(capacity);
    std::copy_n(rows_.get(), size_, rows.get());
    rows_ = std::move(rows);
    capacity_ = capacity;
  }

  // Together: a row moves as one.
  struct Ticks {
    Tick added;
    Tick changed;
  };
  std::unique_ptr<Ticks[]> rows_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  Range run_;
  Range kept_;
};

}  // namespace engine::detail
