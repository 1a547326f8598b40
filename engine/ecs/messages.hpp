#pragma once
// Messages (events): writers append to a double buffer that turns over once per frame, so a
// message lives for two updates; every reader keeps its own cursor and sees each message once.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace engine {

template <class M>
class Messages {
 public:
  struct Stamped {
    uint64_t id;
    M value;
  };

  void write(M message) { newer_.push_back(Stamped{next_id_++, std::move(message)}); }

  // Drops the older half and turns the newer half into it (the buffers keep their capacity).
  void update() {
    std::swap(older_, newer_);
    newer_.clear();
  }

  uint64_t next_id() const { return next_id_; }
  std::span<const Stamped> older() const { return older_; }
  std::span<const Stamped> newer() const { return newer_; }
  size_t size() const { return older_.size() + newer_.size(); }

 private:
  std::vector<Stamped> older_;
  std::vector<Stamped> newer_;
  uint64_t next_id_ = 0;
};

// The messages one reader has not seen yet, oldest first.
template <class M>
class MessageRange {
  using Stamped = typename Messages<M>::Stamped;

 public:
  MessageRange(std::span<const Stamped> first, std::span<const Stamped> second)
      : first_(first), second_(second) {}

  class iterator {
   public:
    using value_type = M;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const MessageRange* range, size_t position) : range_(range), position_(position) {}
    const M& operator*() const {
      size_t split = range_->first_.size();
      return position_ < split ? range_->first_[position_].value
                               : range_->second_[position_ - split].value;
    }
    const M* operator->() const { return &**this; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator copy = *this;
      ++position_;
      return copy;
    }
    bool operator==(const iterator& other) const { return position_ == other.position_; }

   private:
    const MessageRange* range_ = nullptr;
    size_t position_ = 0;
  };

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  size_t size() const { return first_.size() + second_.size(); }
  bool empty() const { return size() == 0; }

 private:
  std::span<const Stamped> first_;
  std::span<const Stamped> second_;
};

// A reader's position: the id of the next message it has not seen.
template <class M>
struct MessageCursor {
  uint64_t next = 0;
};

// The messages from `next` on; moves `next` past them.
template <class M>
MessageRange<M> read_unseen(const Messages<M>& messages, uint64_t& next) {
  auto unseen = [&](auto stamped) {
    size_t skip = 0;
    while (skip < stamped.size() && stamped[skip].id < next) ++skip;
    return stamped.subspan(skip);
  };
  MessageRange<M> range(unseen(messages.older()), unseen(messages.newer()));
  next = messages.next_id();
  return range;
}

}  // namespace engine
