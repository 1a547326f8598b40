#pragma once
// A tree of styled nodes and its flexbox layout, independent of the ECS. Results are cached per
// node and input, so after a change only the changed node, its ancestors and the siblings whose
// inputs moved are laid out again.

#include "engine/ui/node.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine::ui {

using LayoutId = std::uint32_t;
inline constexpr LayoutId kNoLayoutId = UINT32_MAX;

// Intrinsic size of a leaf's content (text, image). With `keep_aspect` a leaf given only one
// dimension derives the other from the content's aspect ratio.
struct ContentSize {
  float width = 0, height = 0;
  bool keep_aspect = false;
  bool operator==(const ContentSize&) const = default;
};

// Where a node ended up: position of its border box relative to its parent's border box, its
// size, resolved padding and border, and the extent of its children inside its padding box.
struct NodeLayout {
  float x = 0, y = 0, width = 0, height = 0;
  Edges padding, border;
  Size content;
};

class LayoutTree {
 public:
  LayoutId add(const Node& style, std::optional<ContentSize> content = std::nullopt);
  // Detaches `id` from its parent and frees it; its children stay, without a parent.
  void remove(LayoutId id);
  bool contains(LayoutId id) const;

  // Each setter marks the node for layout only when the value differs.
  void set_style(LayoutId id, const Node& style);
  void set_content(LayoutId id, std::optional<ContentSize> content);
  // Replaces the children (in draw order); each child leaves its previous parent.
  void set_children(LayoutId parent, std::span<const LayoutId> children);
  void append_child(LayoutId parent, LayoutId child);

  const Node& style(LayoutId id) const { return nodes_[id].style; }
  const std::optional<ContentSize>& content(LayoutId id) const { return nodes_[id].content; }
  LayoutId parent(LayoutId id) const { return nodes_[id].parent; }
  std::span<const LayoutId> children(LayoutId id) const { return nodes_[id].children; }
  const NodeLayout& layout(LayoutId id) const { return nodes_[id].layout; }

  // Lays out the tree under `root` in a viewport of `viewport` pixels, which the root is placed
  // in like an absolute node: by its insets and margins, at (0, 0) without them.
  void compute(LayoutId root, Size viewport);
  // Whether `id` or something below it changed since its last layout.
  bool needs_layout(LayoutId id) const { return nodes_[id].dirty; }

  // How many nodes were laid out (not served from cache) by the last compute(); for benchmarks.
  std::size_t last_computed_nodes() const { return computed_; }
  // Counts compute() calls; a node's layout generation is the count at which its layout (or
  // that of something below it) was last worked out anew rather than taken from the cache.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t layout_generation(LayoutId id) const { return nodes_[id].generation; }

 private:
  struct OptSize {
    std::optional<float> width, height;
    bool operator==(const OptSize&) const = default;
  };
  enum class AvailKind : unsigned char { Definite, MinContent, MaxContent };
  struct Avail {
    AvailKind kind = AvailKind::MaxContent;
    float value = 0;
    bool operator==(const Avail&) const = default;
  };
  struct AvailSize {
    Avail width, height;
    bool operator==(const AvailSize&) const = default;
  };
  enum class Mode : unsigned char { ComputeSize, PerformLayout };
  // A request to size a node: sizes already fixed by the parent, the reference for percents,
  // the space on offer, and whether the node's own size properties are ignored (to find its
  // content-based minimum).
  struct Request {
    OptSize known;
    OptSize parent;
    AvailSize avail;
    bool content_sizing = false;
    bool operator==(const Request&) const = default;
  };
  struct CacheEntry {
    Request request;
    Size size;
    bool valid = false;
  };
  struct Data {
    Node style;
    std::optional<ContentSize> content;
    LayoutId parent = kNoLayoutId;
    std::vector<LayoutId> children;
    NodeLayout layout;
    std::array<CacheEntry, 4> sizes;
    CacheEntry final_layout;
    unsigned char next_slot = 0;
    std::uint64_t generation = 0;
    bool dirty = true;
    bool live = false;
  };
  struct Item;

  void mark_dirty(LayoutId id);
  void detach(LayoutId child);
  Size compute_node(LayoutId id, const Request& request, Mode mode);
  Size compute_leaf(LayoutId id, const Request& request, Mode mode);
  Size compute_flex(LayoutId id, const Request& request, Mode mode);
  float automatic_min_main(const Item& item, bool row, OptSize inner, AvailSize inner_avail);
  // Places an absolute `child` in the padding box of a node styled `parent` (of `node_size`,
  // with those edges); a root is placed so in the viewport.
  void layout_absolute(const Node& parent, LayoutId child, Size node_size, Edges padding,
                       Edges border);
  void hide_subtree(LayoutId id);

  // compute_flex's lists of items and lines, one pair per level of nesting (a node is measured
  // while its parent's lists are in use), kept so that laying out again allocates nothing.
  struct FlexLists;
  struct FlexListsDeleter {
    void operator()(FlexLists* lists) const;
  };
  std::vector<std::unique_ptr<FlexLists, FlexListsDeleter>> flex_lists_;
  std::size_t flex_depth_ = 0;

  std::vector<Data> nodes_;
  std::vector<LayoutId> free_;
  std::size_t computed_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace engine::ui
