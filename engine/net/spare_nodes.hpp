#pragma once
// Nodes of a std::map kept after their entries are erased, for later inserts: a map whose
// entries come and go every update then allocates nothing, and a kept value keeps the storage it
// holds. At most `kMax` nodes are kept.

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine::net {

template <class Map, std::size_t kMax>
class SpareNodes {
 public:
  using Node = typename Map::node_type;

  SpareNodes() { nodes_.reserve(kMax); }
  // Node handles move only; saying so lets containers of owners move them.
  SpareNodes(const SpareNodes&) = delete;
  SpareNodes& operator=(const SpareNodes&) = delete;
  SpareNodes(SpareNodes&&) = default;
  SpareNodes& operator=(SpareNodes&&) = default;

  // Erases `it` from `map`; returns the entry after it.
  typename Map::iterator erase(Map& map, typename Map::iterator it) {
    auto next = std::next(it);
    if (nodes_.size() < kMax)
      nodes_.push_back(map.extract(it));
    else
      map.erase(it);
    return next;
  }

  // A kept node, or an empty handle when none is kept.
  Node take() {
    if (nodes_.empty()) return {};
    Node node = std::move(nodes_.back());
    nodes_.pop_back();
    return node;
  }

 private:
  std::vector<Node> nodes_;
};

}  // namespace engine::net
