/*
 * Finds what lies under the pointer by walking the UI stack from its end, where the nodes drawn
 * last are, and testing each node's last computed rectangle and clip. The result drives the
 * interaction states and the wheel scrolling; scrolling to a node uses the same computed boxes but
 * no pointer. States and offsets are written only when they differ, so change detection stays
 * quiet otherwise.
 */
#include "engine/ui/interaction.hpp"

#include <algorithm>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {
namespace {

// Logical pixels one wheel line scrolls.
constexpr float kScrollLinePixels = 20.0f;

bool under(const ComputedNode& node, glm::vec2 cursor) {
  return node.visible && node.rect().contains(cursor) &&
         (!node.clip || node.clip->contains(cursor));
}

// The button state of the previous run, which reveals a new press when only `pressed` was set and
// not `just_pressed`.
struct PointerMemory {
  bool pressed = false;
};

// The visible height of a scrolling node's padding box and how far its content can move.
float visible_height(const ComputedNode& node) {
  return node.size.y - node.border.top - node.border.bottom;
}
// A node 100 high with 2 pixel borders shows 96, so content 150 high can move by 54. Content that
// fits gives 0.
float max_scroll_y(const ComputedNode& node) {
  return std::max(0.0f, node.content_size.y - visible_height(node));
}

// Keeps the x offset. An equal value must not count as a change, because a changed ScrollPosition
// makes the layout run a full pass.
void set_scroll_y(World& world, Entity entity, float y) {
  const ScrollPosition* current = world.get<ScrollPosition>(entity);
  ScrollPosition next = current ? *current : ScrollPosition{};
  next.y = y;
  if (!current)
    world.insert(entity, next);
  else
    world.get_mut<ScrollPosition>(entity).set_if_neq(next);
}

bool scrolls_y(const World& world, Entity entity) {
  const Node* style = world.get<Node>(entity);
  return style && style->overflow.y == OverflowAxis::Scroll;
}

}  // namespace

void update_ui_interactions(World& world) {
  const UiPointer* pointer = world.get_resource<UiPointer>();
  const UiStack* stack = world.get_resource<UiStack>();
  if (!pointer || !stack) return;
  for (auto [entity] : world.query<Entity, With<Button>, Without<Interaction>>())
    world.commands().entity(entity).insert(Interaction{});
  PointerMemory& memory = world.local<PointerMemory>();
  const bool just_pressed = pointer->just_pressed || (pointer->pressed && !memory.pressed);
  memory.pressed = pointer->pressed;

  Entity picked = Entity::null();
  if (pointer->position) {
    for (auto it = stack->entities.rbegin(); it != stack->entities.rend(); ++it) {
      const ComputedNode* node = world.get<ComputedNode>(*it);
      if (!node || !under(*node, *pointer->position)) continue;
      // A node with an Interaction ends the search whatever its FocusPolicy; the policy matters
      // only for nodes without one.
      if (world.has<Interaction>(*it)) {
        picked = *it;
        break;
      }
      const FocusPolicy* policy = world.get<FocusPolicy>(*it);
      if (policy && *policy == FocusPolicy::Block) break;
    }
  }

  for (auto [entity, interaction] : world.query<Entity, Interaction>()) {
    // A pressed node stays pressed while the button is held, even when the cursor leaves it. A
    // press begun elsewhere and dragged onto a node only hovers it. A click that went down and up
    // within one frame still shows as pressed for one run.
    const bool held = interaction.read().state == InteractionState::Pressed && pointer->pressed;
    InteractionState next;
    if (entity == picked)
      next = just_pressed || held ? InteractionState::Pressed : InteractionState::Hovered;
    else
      next = held ? InteractionState::Pressed : InteractionState::None;
    interaction.set_if_neq(Interaction{next});
  }
}

void update_ui_scroll(World& world) {
  const UiPointer* pointer = world.get_resource<UiPointer>();
  const UiStack* stack = world.get_resource<UiStack>();
  if (!pointer || !stack || !pointer->position || pointer->wheel_lines == 0.0f) return;
  // The topmost scrolling node takes the wheel even when it is already at its end; nothing is
  // passed on to an outer one. From offset 30, two lines up give 30 - 40, clamped to 0, and two
  // lines down give 70 if the content reaches that far.
  for (auto it = stack->entities.rbegin(); it != stack->entities.rend(); ++it) {
    const ComputedNode* node = world.get<ComputedNode>(*it);
    if (!node || !scrolls_y(world, *it) || !under(*node, *pointer->position)) continue;
    const ScrollPosition* current = world.get<ScrollPosition>(*it);
    const float from = current ? current->y : 0.0f;
    set_scroll_y(
        world, *it,
        std::clamp(from - pointer->wheel_lines * kScrollLinePixels, 0.0f, max_scroll_y(*node)));
    return;
  }
}

void scroll_into_view(World& world, Entity entity, bool from_top) {
  const ComputedNode* target = world.get<ComputedNode>(entity);
  if (!target) return;
  Entity scroller = entity;
  // Starts at the parent, so a target that scrolls itself is not taken as its own scroller.
  do {
    const ChildOf* parent = world.get<ChildOf>(scroller);
    if (!parent) return;
    scroller = parent->parent;
  } while (!scrolls_y(world, scroller));
  const ComputedNode* box = world.get<ComputedNode>(scroller);
  if (!box) return;
  // The target's place in the content, measured from the top of the padding box. Positions are
  // those of the last layout, so the offset that layout applied is added back, not the
  // ScrollPosition (which may have moved since).
  const float top = target->position.y - box->position.y - box->border.top + box->scroll.y;
  const float want_top = top - box->padding.top;
  const float want_bottom = top + target->size.y + box->padding.bottom;
  const ScrollPosition* current = world.get<ScrollPosition>(scroller);
  float y = std::clamp(current && !from_top ? current->y : 0.0f, 0.0f, max_scroll_y(*box));
  // With a view 100 high, padding 5 and offset 0, a target at 120 that is 20 high wants its bottom
  // at 145, so y becomes 45. The top is checked after the bottom so that it wins when both cannot
  // fit.
  if (want_bottom > y + visible_height(*box)) y = want_bottom - visible_height(*box);
  if (want_top < y) y = want_top;  // a node taller than the view shows its top
  set_scroll_y(world, scroller, std::clamp(y, 0.0f, max_scroll_y(*box)));
}

// A button still held after the cursor left it counts as well; one that has no Interaction yet
// does not.
bool any_button_hovered_or_pressed(const World& world) {
  for (auto [interaction] : world.query<const Interaction, With<Button>>())
    if (interaction.state != InteractionState::None) return true;
  return false;
}

}  // namespace engine::ui
