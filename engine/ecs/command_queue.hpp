#pragma once
// Queued commands, each stored in place in a chain of blocks that are kept and reused: queuing
// a command allocates nothing once the blocks have grown to the usual load.
//
// A command type may apply a run of its own kind at once (see `CommandRun`).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class World;

namespace detail {

// Queued commands of one type that follow each other, as a command that applies them together
// sees them.
template <class Fn>
class CommandRun {
 public:
  CommandRun(std::byte* first, size_t count, size_t stride)
      : first_(first), count_(count), stride_(stride) {}
  size_t size() const { return count_; }
  Fn& operator[](size_t i) const { return *reinterpret_cast<Fn*>(first_ + i * stride_); }

 private:
  std::byte* first_;
  size_t count_;
  size_t stride_;
};

// A command type that applies runs of its kind together: `apply_run(world, run)` applies them
// in order and returns how many it applied. It stops after a command that queued others (from
// a hook), so that those are applied before the next one, as one by one.
template <class Fn>
concept RunsTogether = Fn::kRunsTogether;

class CommandQueue {
 public:
  CommandQueue() = default;
  // The blocks' memory stays where it is when the list of blocks moves, so the free space
  // moves along with it.
  CommandQueue(CommandQueue&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        current_(std::exchange(other.current_, 0)),
        free_(std::exchange(other.free_, nullptr)),
        free_end_(std::exchange(other.free_end_, nullptr)),
        count_(std::exchange(other.count_, 0)) {}
  CommandQueue& operator=(CommandQueue&& other) noexcept {
    discard();
    blocks_ = std::move(other.blocks_);
    current_ = std::exchange(other.current_, 0);
    free_ = std::exchange(other.free_, nullptr);
    free_end_ = std::exchange(other.free_end_, nullptr);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }
  ~CommandQueue() { discard(); }

  // Queues `command`, a callable taking World&.
  template <class F>
  void push(F&& command) {
    emplace<std::remove_cvref_t<F>>(std::forward<F>(command));
  }
  // Queues a command of type `Fn` made in place from `args`.
  template <class Fn, class... Args>
  void emplace(Args&&... args) {
    static_assert(alignof(Fn) <= alignof(std::max_align_t), "over-aligned command");
    auto* header = ::new (reserve(stride<Fn>())) Header{&run<Fn>};
    ::new (payload<Fn>(header)) Fn(std::forward<Args>(args)...);
    ++count_;
  }
  bool empty() const { return count_ == 0; }

  // Runs every command in order (each is ended right after it ran) and calls `after()` after
  // each; the queue is then empty and keeps its blocks.
  template <class After>
  void apply(World& world, After&& after) {
    for_each([&](Header* header, const std::byte* end) {
      const size_t size = header->run(header, &world, end);
      after();
      return size;
    });
    clear();
  }

 private:
  static constexpr size_t kAlign = alignof(void*);  // of every command's start
  static constexpr size_t kBlockSize = 64 * 1024;

  // A command is its header (what runs it) and then its callable, padded to its alignment.
  // `run` with a null world only ends the command; it returns the size of what it ran (more
  // than the command when it ran those that follow it up to `end` with it).
  struct Header {
    size_t (*run)(Header* header, World* world, const std::byte* end);
  };
  struct Block {
    std::unique_ptr<std::byte[]> data;  // aligned for max_align_t
    size_t capacity = 0;
    size_t used = 0;
  };

  static constexpr size_t round_up(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
  template <class Fn>
  static constexpr size_t stride() {
    return round_up(sizeof(Header) + (alignof(Fn) > kAlign ? alignof(Fn) - kAlign : 0) +
                    sizeof(Fn));
  }
  template <class Fn>
  static Fn* payload(Header* header) {
    const auto after = reinterpret_cast<std::uintptr_t>(header + 1);
    return reinterpret_cast<Fn*>((after + alignof(Fn) - 1) / alignof(Fn) * alignof(Fn));
  }
  template <class Fn>
  static size_t run(Header* header, World* world, const std::byte* end) {
    // (At the usual alignment each command of a run sits at the same place after its header.)
    if constexpr (RunsTogether<Fn> && alignof(Fn) <= kAlign) {
      if (world) return run_together<Fn>(header, *world, end);
    }
    Fn& fn = *payload<Fn>(header);
    if (world) fn(*world);
    fn.~Fn();
    return stride<Fn>();
  }
  // Runs the command at `header` and those of its type right after it, until one queues
  // others.
  template <class Fn>
  static size_t run_together(Header* header, World& world, const std::byte* end) {
    auto* first = reinterpret_cast<std::byte*>(header);
    size_t count = 1;
    for (const std::byte* next = first + stride<Fn>(); next < end; next += stride<Fn>()) {
      if (reinterpret_cast<const Header*>(next)->run != &run<Fn>) break;
      ++count;
    }
    const CommandRun<Fn> commands(reinterpret_cast<std::byte*>(payload<Fn>(header)), count,
                                  stride<Fn>());
    const size_t applied = Fn::apply_run(world, commands);
    for (size_t i = 0; i < applied; ++i) commands[i].~Fn();
    return applied * stride<Fn>();
  }

  // Nearly every command fits in the rest of the block being filled.
  [[gnu::always_inline]] void* reserve(size_t size) {
    if (static_cast<size_t>(free_end_ - free_) >= size) [[likely]] {
      void* place = free_;
      free_ += size;
      return place;
    }
    return reserve_in_next_block(size);
  }
  [[gnu::noinline]] void* reserve_in_next_block(size_t size) {
    settle_current();
    void* place = find_room(size);
    Block& block = blocks_[current_];
    free_ = block.data.get() + block.used;
    free_end_ = block.data.get() + block.capacity;
    return place;
  }
  void* find_room(size_t size) {
    while (current_ < blocks_.size()) {
      Block& block = blocks_[current_];
      if (block.capacity - block.used >= size) {
        void* place = block.data.get() + block.used;
        block.used += size;
        return place;
      }
      if (block.used == 0) break;  // an empty block too small for this command
      ++current_;
    }
    return reserve_in_new_block(size);
  }
  void* reserve_in_new_block(size_t size) {
    Block block;
    block.capacity = std::max(size, kBlockSize);
    block.data.reset(new std::byte[block.capacity]);  // aligned for max_align_t
    block.used = size;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(current_), std::move(block));
    return blocks_[current_].data.get();
  }

  // Visits every command; `visit` runs (or ends) it and so learns its size.
  template <class Visit>
  void for_each(Visit&& visit) {
    settle_current();
    for (size_t b = 0; b < blocks_.size() && b <= current_; ++b) {
      Block& block = blocks_[b];
      const std::byte* end = block.data.get() + block.used;
      for (size_t offset = 0; offset < block.used;) {
        offset += visit(reinterpret_cast<Header*>(block.data.get() + offset), end);
      }
    }
  }
  void clear() {
    for (size_t b = 0; b < blocks_.size() && b <= current_; ++b) blocks_[b].used = 0;
    current_ = 0;
    count_ = 0;
    free_ = blocks_.empty() ? nullptr : blocks_[0].data.get();
    free_end_ = blocks_.empty() ? nullptr : free_ + blocks_[0].capacity;
  }
  // The block being filled counts what `reserve` handed out of it.
  void settle_current() {
    if (free_) blocks_[current_].used = static_cast<size_t>(free_ - blocks_[current_].data.get());
  }
  // Ends queued commands without running them.
  void discard() {
    if (count_ > 0) {
      for_each(
          [](Header* header, const std::byte* end) { return header->run(header, nullptr, end); });
    }
    clear();
  }

  std::vector<Block> blocks_;
  size_t current_ = 0;  // the block being filled; those before it are full
  // The free part of the block being filled (its `used` is settled from it when read).
  std::byte* free_ = nullptr;
  std::byte* free_end_ = nullptr;
  size_t count_ = 0;
};

}  // namespace detail
}  // namespace engine
