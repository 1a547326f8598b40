/*
 * Stores layout nodes in one vector indexed by id and decides which of them must be measured
 * again. Edits go through mark_dirty, which drops cached results from the changed node up to the
 * root. compute then starts at the root, and compute_node answers from the caches or passes the
 * work to the leaf or flex routine.
 */
#include "engine/ui/layout_tree.hpp"

#include <algorithm>

namespace engine::ui {

LayoutId LayoutTree::add(const Node& style, std::optional<ContentSize> content) {
  LayoutId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
    nodes_[id] = Data{};
  } else {
    id = static_cast<LayoutId>(nodes_.size());
    nodes_.emplace_back();
  }
  Data& node = nodes_[id];
  node.style = style;
  node.content = content;
  node.live = true;
  return id;
}

bool LayoutTree::contains(LayoutId id) const {
  // A freed id tests true again once add reuses its slot, so holders must drop ids they removed.
  return id < nodes_.size() && nodes_[id].live;
}

void LayoutTree::remove(LayoutId id) {
  if (!contains(id)) return;
  // Must come before the slot is reset: detach needs the parent link to unlist the node and dirty
  // its ancestors.
  detach(id);
  for (LayoutId child : nodes_[id].children) nodes_[child].parent = kNoLayoutId;
  nodes_[id] = Data{};
  free_.push_back(id);
}

void LayoutTree::mark_dirty(LayoutId id) {
  // Walks to the root every time: a dirty ancestor may have cached sizes again since it was
  // marked, and trees are shallow.
  while (id != kNoLayoutId) {
    Data& node = nodes_[id];
    node.dirty = true;
    for (CacheEntry& entry : node.sizes) entry.valid = false;
    node.final_layout.valid = false;
    id = node.parent;
  }
}

void LayoutTree::set_style(LayoutId id, const Node& style) {
  if (nodes_[id].style == style) return;
  nodes_[id].style = style;
  mark_dirty(id);
}

void LayoutTree::set_content(LayoutId id, std::optional<ContentSize> content) {
  if (nodes_[id].content == content) return;
  nodes_[id].content = content;
  mark_dirty(id);
}

void LayoutTree::detach(LayoutId child) {
  LayoutId parent = nodes_[child].parent;
  if (parent == kNoLayoutId) return;
  auto& siblings = nodes_[parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  nodes_[child].parent = kNoLayoutId;
  mark_dirty(parent);
}

void LayoutTree::set_children(LayoutId parent, std::span<const LayoutId> children) {
  Data& node = nodes_[parent];
  if (std::ranges::equal(node.children, children)) return;
  // Old links are cut first, so detach below returns early for children that stay. An id listed
  // twice keeps its last place: {a, b, a} ends as {b, a}.
  for (LayoutId old : std::vector<LayoutId>(node.children)) nodes_[old].parent = kNoLayoutId;
  nodes_[parent].children.clear();
  for (LayoutId child : children) {
    detach(child);
    nodes_[child].parent = parent;
    nodes_[parent].children.push_back(child);
  }
  mark_dirty(parent);
}

void LayoutTree::append_child(LayoutId parent, LayoutId child) {
  detach(child);
  nodes_[child].parent = parent;
  nodes_[parent].children.push_back(child);
  mark_dirty(parent);
}

void LayoutTree::compute(LayoutId root, Size viewport) {
  computed_ = 0;
  ++generation_;
  static const Node kViewport;
  layout_absolute(kViewport, root, viewport, Edges{}, Edges{});
}

Size LayoutTree::compute_node(LayoutId id, const Request& request, Mode mode) {
  Data& node = nodes_[id];
  // A full layout also answers a size query for the same request. The reverse does not hold:
  // entries in sizes carry no child positions, so PerformLayout skips them.
  if (node.final_layout.valid && node.final_layout.request == request)
    return node.final_layout.size;
  if (mode == Mode::ComputeSize) {
    for (const CacheEntry& entry : node.sizes)
      if (entry.valid && entry.request == request) return entry.size;
  }
  ++computed_;
  Size size = nodes_[id].children.empty() ? compute_leaf(id, request, mode)
                                          : compute_flex(id, request, mode);
  Data& done = nodes_[id];  // the vector does not grow during layout, but stay explicit
  if (mode == Mode::PerformLayout) {
    done.layout.width = size.width;
    done.layout.height = size.height;
    done.final_layout = {request, size, true};
    done.dirty = false;
    done.generation = generation_;
  } else {
    done.sizes[done.next_slot] = {request, size, true};
    // The slots form a ring, so the oldest size is overwritten: after slot 3 comes (3 + 1) % 4 =
    // 0.
    done.next_slot = static_cast<unsigned char>((done.next_slot + 1) % done.sizes.size());
  }
  return size;
}

}  // namespace engine::ui
