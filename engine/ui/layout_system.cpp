#include <algorithm>

#include <glm/common.hpp>

#include "engine/render/image.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/computed_text.hpp"
#include "engine/ui/layout_state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/systems.hpp"
#include "engine/ui/viewport.hpp"

namespace engine::ui {
namespace {

// Brings the tree in line with the world; returns whether the set of nodes or links changed.
bool sync_tree(World& world, UiLayoutState& state) {
  LayoutTree& tree = state.tree;
  bool structure = false;

  // Nodes that went away: their removal records (despawned ones included).
  bool removed = false;
  for (Entity entity : world.removed<Node>()) {
    const LayoutId id = state.find(entity);
    if (id == kNoLayoutId || (world.is_alive(entity) && world.has<Node>(entity))) continue;
    tree.remove(id);
    state.entity_of[id] = Entity::null();
    state.written[id].reset();
    structure = removed = true;
  }

  std::vector<Entity> added;
  for (auto [entity, node] : world.query<Entity, const Node, Changed<Node>>()) {
    LayoutId id = state.find(entity);
    if (id == kNoLayoutId) {
      id = tree.add(node);
      if (state.entity_of.size() <= id) {
        state.entity_of.resize(id + 1, Entity::null());
        state.written.resize(id + 1);
      }
      state.entity_of[id] = entity;
      state.written[id].reset();
      if (state.id_of.size() <= entity.index) state.id_of.resize(entity.index + 1, kNoLayoutId);
      state.id_of[entity.index] = id;
      added.push_back(entity);
      structure = true;
    } else {
      // Sizes and spacing only move nodes; what is shown and where it is cut need a full pass.
      const Node& before = tree.style(id);
      if (before.display != node.display || before.overflow != node.overflow) structure = true;
      tree.set_style(id, node);
    }
  }

  auto relink = [&](Entity parent) {
    const LayoutId parent_id = state.find(parent);
    if (parent_id == kNoLayoutId) return;
    std::vector<LayoutId> ids;
    if (const Children* children = world.get<Children>(parent))
      for (Entity child : *children)
        if (LayoutId child_id = state.find(child); child_id != kNoLayoutId) ids.push_back(child_id);
    tree.set_children(parent_id, ids);
  };
  for (auto [entity] : world.query<Entity, With<Node>, Changed<Children>>()) {
    relink(entity);
    structure = true;
  }
  for (Entity entity : added) {
    relink(entity);
    if (const ChildOf* link = world.get<ChildOf>(entity)) relink(link->parent);
  }
  // A node whose parent link went away (removed, or its parent stopped being a UI node). Only
  // a removal or a new link can do that: without one the walk over every node is spared.
  const bool links_changed = !world.removed<ChildOf>().empty() ||
                             !world.query<Entity, With<Node>, Changed<ChildOf>>().empty();
  for (LayoutId id = 0; (removed || links_changed) && id < state.entity_of.size(); ++id) {
    const Entity entity = state.entity_of[id];
    if (entity.is_null() || tree.parent(id) == kNoLayoutId) continue;
    const ChildOf* link = world.get<ChildOf>(entity);
    if (!link || state.find(link->parent) != tree.parent(id)) {
      if (link) relink(link->parent);
      const LayoutId old_parent = tree.parent(id);
      relink(state.entity_of[old_parent]);
      structure = true;
    }
  }

  if (structure) {
    state.roots.clear();
    for (auto [entity] : world.query<Entity, With<Node>>()) {
      const LayoutId id = state.find(entity);
      if (id != kNoLayoutId && tree.parent(id) == kNoLayoutId) state.roots.push_back(id);
    }
    // Query order moves with storage; roots of equal stacking draw in the order they were made.
    const EntityAllocator& entities = world.entities();
    std::ranges::sort(state.roots, {},
                      [&](LayoutId id) { return entities.spawn_serial(state.entity_of[id]); });
  }
  return structure;
}

void sync_content(World& world, UiLayoutState& state) {
  for (auto [entity, text] : world.query<Entity, const ComputedText, Changed<ComputedText>>()) {
    const LayoutId id = state.find(entity);
    if (id != kNoLayoutId)
      state.tree.set_content(id, ContentSize{text.shaped.size.width, text.shaped.size.height});
  }
  // Content whose source went away (text or image removed from the node).
  for (LayoutId id = 0; id < state.entity_of.size(); ++id) {
    const Entity entity = state.entity_of[id];
    if (!entity.is_null() && state.tree.content(id) && !world.has<ComputedText>(entity) &&
        !world.has<UiImage>(entity))
      state.tree.set_content(id, std::nullopt);
  }
  const auto* images = world.get_resource<render::Assets<render::Image>>();
  for (auto [entity, image] : world.query<Entity, const UiImage>()) {
    const LayoutId id = state.find(entity);
    if (id == kNoLayoutId) continue;
    const render::Image* data = images ? images->get(image.image) : nullptr;
    // Sized in physical texels; shown at one texel per logical pixel.
    state.tree.set_content(
        id, data ? std::optional(ContentSize{float(data->width), float(data->height), true})
                 : std::nullopt);
  }
}

struct Pass {
  World& world;
  UiLayoutState& state;
  // The state's kept buffers.
  std::vector<ZOrderedNode>& stacking_roots;
  std::vector<Entity>& order;
  std::vector<ComputedNode>& computed;  // by layout id
  std::vector<bool>& displayed;         // by layout id
  std::vector<ZOrderedNode>& sort_buffer;
  // Only sizes were laid out again: stacking and visibility stand, and subtrees whose layout
  // and position did not change are skipped (`displayed` then marks the nodes visited).
  bool prune = false;
};

std::optional<Rect> intersect(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  Rect r{glm::max(a->min, b.min), glm::min(a->max, b.max)};
  r.max = glm::max(r.min, r.max);
  return r;
}

void place(Pass& pass, LayoutId id, glm::vec2 origin, bool parent_visible,
           const std::optional<Rect>& clip) {
  const LayoutTree& tree = pass.state.tree;
  const Entity entity = pass.state.entity_of[id];
  const Node& style = tree.style(id);
  const NodeLayout& layout = tree.layout(id);
  if (style.display == Display::None) return;
  const std::optional<ComputedNode>& before = pass.state.written[id];
  if (pass.prune && before && tree.layout_generation(id) <= pass.state.placed_generation &&
      before->position == origin + glm::vec2(layout.x, layout.y))
    return;  // neither it nor anything below it moved or changed
  pass.displayed[id] = true;

  ComputedNode& node = pass.computed[id];
  if (pass.prune && before) node = *before;  // keeps stacking index and visibility
  node.position = origin + glm::vec2(layout.x, layout.y);
  node.size = {layout.width, layout.height};
  node.padding = layout.padding;
  node.border = layout.border;
  node.content_size = {layout.content.width, layout.content.height};
  node.clip = clip;
  if (!pass.prune || !before) {
    const auto* visibility = pass.world.get<render::Visibility>(entity);
    const render::Visibility own = visibility ? *visibility : render::Visibility::Inherited;
    node.visible = own == render::Visibility::Visible ||
                   (own == render::Visibility::Inherited && parent_visible);
  }

  // Children move by the scroll offset and are cut at the padding box on clipped axes.
  glm::vec2 scroll{0.0f};
  if (auto* position = pass.world.get<ScrollPosition>(entity)) {
    const glm::vec2 inner =
        node.size - glm::vec2(layout.border.horizontal(), layout.border.vertical());
    const glm::vec2 max_scroll = glm::max(glm::vec2(0.0f), node.content_size - inner);
    if (style.overflow.x == OverflowAxis::Scroll)
      scroll.x = std::clamp(position->x, 0.0f, max_scroll.x);
    if (style.overflow.y == OverflowAxis::Scroll)
      scroll.y = std::clamp(position->y, 0.0f, max_scroll.y);
  }
  node.scroll = scroll;
  std::optional<Rect> child_clip = clip;
  if (style.overflow.x != OverflowAxis::Visible || style.overflow.y != OverflowAxis::Visible) {
    Rect box{node.position + glm::vec2(layout.border.left, layout.border.top),
             node.position + node.size - glm::vec2(layout.border.right, layout.border.bottom)};
    if (style.overflow.x == OverflowAxis::Visible) box.min.x = -1e30f, box.max.x = 1e30f;
    if (style.overflow.y == OverflowAxis::Visible) box.min.y = -1e30f, box.max.y = 1e30f;
    child_clip = intersect(clip, box);
  }
  for (LayoutId child : tree.children(id)) {
    if (!pass.prune)
      if (const auto* global = pass.world.get<GlobalZIndex>(pass.state.entity_of[child]))
        pass.stacking_roots.push_back(
            {global->value, 0, static_cast<std::uint32_t>(pass.stacking_roots.size()), child});
    place(pass, child, node.position - scroll, node.visible, child_clip);
  }
}

// Orders by z-index, equal ones in their places; sorting in place needs no scratch memory.
void sort_by_z(std::vector<ZOrderedNode>::iterator begin, std::vector<ZOrderedNode>::iterator end) {
  const auto by_z = [](const ZOrderedNode& a, const ZOrderedNode& b) {
    if (a.z != b.z) return a.z < b.z;
    return a.local != b.local ? a.local < b.local : a.place < b.place;
  };
  if (!std::is_sorted(begin, end, by_z)) std::sort(begin, end, by_z);
}

void stack(Pass& pass, LayoutId id) {
  if (!pass.displayed[id]) return;
  pass.computed[id].stack_index = static_cast<std::uint32_t>(pass.order.size());
  pass.order.push_back(pass.state.entity_of[id]);
  // Siblings sorted by z-index, in a stretch of one buffer shared by the whole walk.
  std::vector<ZOrderedNode>& buffer = pass.sort_buffer;
  const std::size_t begin = buffer.size();
  for (LayoutId child : pass.state.tree.children(id)) {
    const Entity entity = pass.state.entity_of[child];
    if (pass.world.has<GlobalZIndex>(entity)) continue;
    const auto* z = pass.world.get<ZIndex>(entity);
    buffer.push_back(
        {z ? z->value : 0, 0, static_cast<std::uint32_t>(buffer.size() - begin), child});
  }
  sort_by_z(buffer.begin() + std::ptrdiff_t(begin), buffer.end());
  const std::size_t end = buffer.size();
  for (std::size_t i = begin; i < end; ++i) stack(pass, buffer[i].id);
  buffer.resize(begin);
}

// Whether a node lost a component that decides its visibility, stacking or scroll offset.
bool stacking_removed(World& world) {
  bool any = false;
  const auto is_node = [&](Entity entity) { return world.has<Node>(entity); };
  any |= std::ranges::any_of(world.removed<render::Visibility>(), is_node);
  any |= std::ranges::any_of(world.removed<ZIndex>(), is_node);
  any |= std::ranges::any_of(world.removed<GlobalZIndex>(), is_node);
  any |= std::ranges::any_of(world.removed<ScrollPosition>(), is_node);
  return any;
}

}  // namespace

void update_ui_layout(World& world) {
  UiLayoutState& state = world.resource_mut<UiLayoutState>().bypass_change_detection();
  const UiViewport& viewport = world.resource<UiViewport>();
  const glm::vec2 logical = viewport.logical_size();

  // Anything but new sizes (content or style) may change visibility or draw order: a full pass.
  bool full = sync_tree(world, state);
  sync_content(world, state);
  if (logical != state.viewport || viewport.scale() != state.scale) {
    state.viewport = logical;
    state.scale = viewport.scale();
    full = true;
  }
  // Every removal record is read, so none is seen again in a later frame.
  full |= stacking_removed(world);
  full = full || !world.query<Entity, With<Node>, Changed<render::Visibility>>().empty() ||
         !world.query<Entity, With<Node>, Changed<ZIndex>>().empty() ||
         !world.query<Entity, With<Node>, Changed<GlobalZIndex>>().empty() ||
         !world.query<Entity, With<Node>, Changed<ScrollPosition>>().empty();
  bool laid_out = false;
  for (LayoutId root : state.roots) {
    if (!state.tree.needs_layout(root) && !full) continue;
    state.tree.compute(root, {logical.x, logical.y});
    laid_out = true;
  }
  if (!full && !laid_out) return;

  UiLayoutState::PassBuffers& buffers = state.pass_buffers;
  Pass pass{world,
            state,
            buffers.stacking_roots,
            buffers.order,
            buffers.computed,
            buffers.displayed,
            buffers.sort_buffer,
            !full};
  pass.stacking_roots.clear();
  pass.order.clear();
  pass.sort_buffer.clear();
  pass.computed.assign(state.entity_of.size(), ComputedNode{});
  pass.displayed.assign(state.entity_of.size(), false);
  for (LayoutId root : state.roots) {
    if (!pass.prune) {
      // A root is a sibling of the other roots: its own z-index orders it among them.
      const auto* global = world.get<GlobalZIndex>(state.entity_of[root]);
      const auto* local = world.get<ZIndex>(state.entity_of[root]);
      pass.stacking_roots.push_back({global ? global->value : 0, local ? local->value : 0,
                                     static_cast<std::uint32_t>(pass.stacking_roots.size()), root});
    }
    place(pass, root, glm::vec2(0.0f), true, std::nullopt);
  }
  state.placed_generation = state.tree.generation();
  if (!pass.prune) {
    sort_by_z(pass.stacking_roots.begin(), pass.stacking_roots.end());
    for (const ZOrderedNode& root : pass.stacking_roots) stack(pass, root.id);
  }

  for (LayoutId id = 0; id < state.entity_of.size(); ++id) {
    const Entity entity = state.entity_of[id];
    if (entity.is_null()) continue;
    if (pass.prune && !pass.displayed[id]) continue;  // not visited: unchanged
    ComputedNode& computed = pass.computed[id];
    if (!pass.displayed[id]) computed.visible = false;
    if (state.written[id] == computed) continue;
    state.written[id] = computed;
    if (auto existing = world.get_mut<ComputedNode>(entity))
      existing.set_if_neq(computed);
    else
      world.insert(entity, computed);
  }
  if (!pass.prune) {
    auto stack_resource = world.resource_mut<UiStack>();
    if (stack_resource.read().entities != pass.order) stack_resource->entities = pass.order;
  }
}

}  // namespace engine::ui
