#include "src/bin/client/ui/keyboard_nav.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/render/visibility.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/text_input.hpp"

namespace client::ui::keyboard_nav {
namespace {

using engine::Entity;
using engine::input::KeyCode;

engine::ui::Color focus_color() {
  return engine::ui::Color::srgb(0.039f, 0.518f, 1.0f);
}

bool eligible(const engine::World& world, Entity entity, std::string_view group) {
  const Focusable* focusable = world.get<Focusable>(entity);
  const FocusGroup* member = world.get<FocusGroup>(entity);
  const auto* visibility = world.get<engine::render::Visibility>(entity);
  return focusable && focusable->enabled && member && member->id == group &&
         !(visibility && *visibility == engine::render::Visibility::Hidden);
}

// The group's eligible nodes in tab order; equal orders keep the query's order.
std::vector<Entity> group_list(const engine::World& world, std::string_view group) {
  std::vector<std::pair<std::int32_t, Entity>> found;
  for (auto [entity, focusable] : world.query<Entity, const Focusable>())
    if (eligible(world, entity, group)) found.emplace_back(focusable.order, entity);
  std::ranges::stable_sort(found, {}, &std::pair<std::int32_t, Entity>::first);
  std::vector<Entity> list;
  for (const auto& [order, entity] : found) list.push_back(entity);
  return list;
}

// A text field, the connect panel's included, has the keyboard.
bool text_has_keys(const engine::World& world) {
  const auto* any = world.get_resource<text_input::AnyTextInputFocused>();
  if (any && any->value) return true;
  const auto* panel = world.get_resource<main_menu::FocusedInput>();
  return panel && (*panel == main_menu::FocusedInput::Username ||
                   *panel == main_menu::FocusedInput::ServerAddress);
}

struct PointerAtLastSync {
  std::optional<glm::vec2> position;
};

}  // namespace

void KeyboardNavPlugin::build(engine::App& app) const {
  app.init_resource<ActiveFocusGroup>();
  app.add_systems(
      engine::Update,
      engine::chain<auto_focus_first_element, handle_tab_navigation, handle_focus_activation,
                    update_focus_visuals, sync_mouse_focus_with_keyboard>());
}

void auto_focus_first_element(engine::World& world) {
  auto active = world.resource_mut<ActiveFocusGroup>();
  // A focused node that is gone (despawned; its id may live on in a newer entity) is dropped.
  if (active.read().focused && !world.is_alive(*active.read().focused)) active->focused.reset();
  if (!active.read().group || active.read().focused) return;
  const std::vector<Entity> list = group_list(world, *active.read().group);
  if (list.empty()) return;
  active->focused = list.front();
  // A group that opens shows its panel from the top.
  engine::ui::scroll_into_view(world, list.front(), /*from_top=*/true);
}

void handle_tab_navigation(engine::World& world) {
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys || !keys->just_pressed(KeyCode::Tab) || text_has_keys(world)) return;
  auto active = world.resource_mut<ActiveFocusGroup>();
  if (!active.read().group) return;
  const std::vector<Entity> list = group_list(world, *active.read().group);
  if (list.empty()) return;
  const bool backward = keys->any_pressed({KeyCode::ShiftLeft, KeyCode::ShiftRight});
  const std::size_t n = list.size();
  auto at = active.read().focused ? std::ranges::find(list, *active.read().focused) : list.end();
  std::size_t target;
  if (at == list.end()) {
    target = backward ? n - 1 : 0;
  } else {
    const std::size_t i = static_cast<std::size_t>(at - list.begin());
    target = backward ? (i + n - 1) % n : (i + 1) % n;
  }
  active->focused = list[target];
  // Tab also answers when the node is already focused, so a scrolled-away focus comes back.
  engine::ui::scroll_into_view(world, list[target]);
}

void handle_focus_activation(engine::World& world) {
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys || !keys->any_just_pressed({KeyCode::Enter, KeyCode::NumpadEnter, KeyCode::Space}))
    return;
  if (text_has_keys(world)) return;
  const ActiveFocusGroup& active = world.resource<ActiveFocusGroup>();
  if (!active.focused || !active.group || !world.is_alive(*active.focused)) return;
  // A disabled, hidden or foreign node is never pressed, whatever put the focus on it.
  if (!eligible(world, *active.focused, *active.group)) return;
  if (auto interaction = world.get_mut<engine::ui::Interaction>(*active.focused)) {
    *interaction = engine::ui::Interaction::pressed();  // marked changed even if it was pressed
  }
}

void update_focus_visuals(engine::World& world) {
  const std::optional<Entity> focused = world.resource<ActiveFocusGroup>().focused;
  engine::Commands& commands = world.commands();
  for (auto [entity] : world.query<Entity, engine::With<KeyboardFocused>>())
    if (entity != focused) commands.entity(entity).remove<KeyboardFocused>();
  for (auto [entity, original, border] :
       world.query<Entity, const OriginalBorderColor, engine::ui::BorderColor,
                   engine::With<Focusable>>()) {
    if (entity == focused) continue;
    border.set_if_neq(original.color);
    commands.entity(entity).remove<OriginalBorderColor>();
  }
  if (!focused || !world.is_alive(*focused) || !world.has<Focusable>(*focused)) return;
  auto border = world.get_mut<engine::ui::BorderColor>(*focused);
  if (!border) return;
  if (!world.has<OriginalBorderColor>(*focused))
    commands.entity(*focused).insert(OriginalBorderColor{border.read()});
  border.set_if_neq(engine::ui::BorderColor::all(focus_color()));
  if (!world.has<KeyboardFocused>(*focused)) commands.entity(*focused).insert(KeyboardFocused{});
}

void sync_mouse_focus_with_keyboard(engine::World& world) {
  // Only the pointer's own doing moves the focus: a node that comes under a still pointer (a
  // panel scrolled or opened beneath it) would otherwise take the focus the keyboard just set,
  // and Enter would press it.
  const auto* pointer = world.get_resource<engine::ui::UiPointer>();
  std::optional<glm::vec2>& last = world.local<PointerAtLastSync>().position;
  const bool pointed = pointer && (pointer->position != last || pointer->just_pressed);
  last = pointer ? pointer->position : std::nullopt;
  if (!pointed) return;
  std::optional<Entity> hovered;
  const std::optional<std::string_view> group = world.resource<ActiveFocusGroup>().group;
  for (auto [entity, interaction] :
       world.query<Entity, const engine::ui::Interaction, engine::With<Focusable>,
                   engine::Changed<engine::ui::Interaction>>()) {
    if (interaction.state == engine::ui::InteractionState::None) continue;
    if (group && eligible(world, entity, *group)) hovered = entity;
  }
  if (hovered) world.resource_mut<ActiveFocusGroup>()->focused = hovered;
}

}  // namespace client::ui::keyboard_nav
