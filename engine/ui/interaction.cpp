#include "engine/ui/interaction.hpp"

#include <algorithm>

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

struct PointerMemory {
  bool pressed = false;
};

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
      if (world.has<Interaction>(*it)) {
        picked = *it;
        break;
      }
      const FocusPolicy* policy = world.get<FocusPolicy>(*it);
      if (policy && *policy == FocusPolicy::Block) break;
    }
  }

  for (auto [entity, interaction] : world.query<Entity, Interaction>()) {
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
  for (auto it = stack->entities.rbegin(); it != stack->entities.rend(); ++it) {
    const ComputedNode* node = world.get<ComputedNode>(*it);
    const Node* style = world.get<Node>(*it);
    if (!node || !style || style->overflow.y != OverflowAxis::Scroll ||
        !under(*node, *pointer->position))
      continue;
    const float visible = node->size.y - node->border.top - node->border.bottom;
    const float max_scroll = std::max(0.0f, node->content_size.y - visible);
    const ScrollPosition* current = world.get<ScrollPosition>(*it);
    ScrollPosition next = current ? *current : ScrollPosition{};
    next.y = std::clamp(next.y - pointer->wheel_lines * kScrollLinePixels, 0.0f, max_scroll);
    if (!current)
      world.insert(*it, next);
    else
      world.get_mut<ScrollPosition>(*it).set_if_neq(next);
    return;
  }
}

bool any_button_hovered_or_pressed(const World& world) {
  for (auto [interaction] : world.query<const Interaction, With<Button>>())
    if (interaction.state != InteractionState::None) return true;
  return false;
}

}  // namespace engine::ui
