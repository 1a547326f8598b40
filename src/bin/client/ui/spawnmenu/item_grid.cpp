/*
 * Fills the Props tab with buttons, swaps their coloured squares for preview images and moves the
 * tooltip along with the pointer. Two paths lead to a rebuild of the grid:
 * populate_initial_spawn_items when it has no buttons or the catalogue's fingerprint has moved on,
 * and update_spawn_items_grid when the player switches back to Props. SpawnItemsGridState
 * remembers the fingerprint and the tab these two compare against. A button carries its item's
 * catalogue index, and the tooltip uses the same kind of index to find the hovered item's name.
 */
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"

#include <vector>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/rendering/model_preview_store.hpp"
#include "src/bin/client/ui/spawnmenu/menu_look.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::render::Visibility;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiRect;

Color streamed_border() {
  return Color::srgb(0.392f, 0.831f, 1.0f);
}

// Replaces the grid's buttons by those of the Props entries.
void rebuild_grid(engine::World& world) {
  const SpawnCatalogue& catalogue = current_spawn_catalogue(world);
  // Kept between rebuilds and cleared rather than made anew, so its memory is used again. The
  // buttons are gathered first and despawned once the query loop is over.
  std::vector<Entity>& buttons = world.local<std::vector<Entity>>();
  buttons.clear();
  for (auto [button] : world.query<Entity, engine::With<SpawnItemButton>>())
    buttons.push_back(button);
  for (Entity button : buttons) world.commands().entity(button).despawn_recursive();
  // Recorded even if no grid is found below. That does not block a later build, because
  // populate_initial_spawn_items also builds whenever there are no buttons.
  world.resource_mut<SpawnItemsGridState>()->built_for = catalogue.fingerprint;
  auto grid = world.query<Entity, engine::With<SpawnItemsGrid>>().single();
  if (!grid) return;
  // The index counts every catalogue item, including those the category test skips, so a button's
  // index can be looked up in the catalogue directly.
  for (std::size_t i = 0; i < catalogue.items.size(); ++i)
    if (catalogue.items[i].category == SpawnCategory::Props)
      spawn_item_button(world.commands(), std::get<0>(*grid), i, catalogue.items[i]);
}

}  // namespace

// `index` must be the item's position in the current catalogue. The 2 px border exists for all
// items and is merely transparent for built-in ones, so both kinds have the same size.
void spawn_item_button(engine::Commands& commands, Entity grid, std::size_t index,
                       const SpawnItem& item) {
  const Entity button = spawn_child(
      commands, grid,
      Node{.flex_direction = FlexDirection::Column,
           .justify_content = JustifyContent::Center,
           .align_items = AlignItems::Center,
           .padding = UiRect::all(px(6)),
           .border = UiRect::all(px(2)),
           .width = px(108),
           .height = px(108),
           .flex_shrink = 0},
      BackgroundColor{look::item()}, engine::ui::BorderRadius::all(8),
      engine::ui::BorderColor::all(item.is_streamed ? streamed_border() : Color::transparent()),
      engine::ui::Button{}, engine::ui::Interaction{}, SpawnItemButton{index});
  // Starts without a UiImage, which is how update_spawn_item_icons finds the squares still waiting
  // for a preview. The look is stored here so that the search needs no catalogue.
  spawn_child(commands, button, Node{.width = px(96), .height = px(96)},
              BackgroundColor{item.color}, engine::ui::BorderRadius::all(8),
              SpawnItemIcon{index, item.look});
}

void populate_initial_spawn_items(engine::World& world) {
  if (!world.resource<SpawnMenuState>().is_open) return;
  // On Tools the grid waits: switching back rebuilds it.
  if (category_of_tab(world.resource<SpawnMenuState>().selected_category) != SpawnCategory::Props)
    return;
  // The built-in objects are Props in every catalogue, so a grid without buttons is one not built
  // yet, whatever `built_for` says.
  const bool built = !world.query<Entity, engine::With<SpawnItemButton>>().empty();
  if (built &&
      world.resource<SpawnItemsGridState>().built_for == current_spawn_catalogue(world).fingerprint)
    return;
  rebuild_grid(world);
}

// Visibility is brought in line on every run, while the rebuild happens only on a change of tab.
void update_spawn_items_grid(engine::World& world) {
  const std::size_t selected = world.resource<SpawnMenuState>().selected_category;
  const bool props = category_of_tab(selected) == SpawnCategory::Props;
  for (auto [visibility] : world.query<Visibility, engine::With<SpawnItemsGrid>>())
    visibility.set_if_neq(props ? Visibility::Inherited : Visibility::Hidden);
  for (auto [visibility] : world.query<Visibility, engine::With<ToolsContainer>>())
    visibility.set_if_neq(props ? Visibility::Hidden : Visibility::Inherited);
  // `shown_tab` starts at 0, so while tab 0 stays selected from the start nothing is built here
  // and the first build is left to populate_initial_spawn_items.
  if (world.resource<SpawnItemsGridState>().shown_tab == selected) return;
  // Noted for Tools as well; otherwise the way back to Props would not count as a switch.
  world.resource_mut<SpawnItemsGridState>()->shown_tab = selected;
  if (props) rebuild_grid(world);
}

// A square whose preview is not ready gets no image and is tried again on the next run. Once it
// has one, the Without filter drops it. Rebuilt buttons have new squares and pass through here
// again.
void update_spawn_item_icons(engine::World& world) {
  const auto& previews = world.resource<rendering::model_preview::ModelPreviews>();
  for (auto [icon_entity, icon] :
       world.query<Entity, const SpawnItemIcon, engine::Without<engine::ui::UiImage>>())
    if (const auto* image = previews.preview_of(icon.look))
      world.commands().entity(icon_entity).insert(engine::ui::UiImage{*image});
}

void update_spawn_item_tooltip(engine::World& world) {
  const SpawnCatalogue& catalogue = current_spawn_catalogue(world);
  const SpawnMenuState& menu = world.resource<SpawnMenuState>();
  // The hovered index may have been taken from a longer list than the current one, hence the
  // bounds check before it is used.
  const std::optional<std::size_t> hovered = menu.hovered_item;
  // The context menu opens at the pointer, where the tooltip would cover its first option.
  const SpawnItem* item = hovered && *hovered < catalogue.items.size() && !menu.context_menu
                              ? &catalogue.items[*hovered]
                              : nullptr;
  const auto* window = world.get_resource<engine::window::Window>();
  const bool has_cursor = window && window->cursor_position;
  const glm::vec2 cursor = has_cursor ? *window->cursor_position : glm::vec2(0.0f);
  for (auto [text, visibility, node] :
       world.query<engine::ui::Text, Visibility, Node, engine::With<SpawnItemTooltip>>()) {
    if (!item) {
      visibility.set_if_neq(Visibility::Hidden);
      continue;
    }
    // Text and position are read first and written only if they differ, so a resting pointer
    // leaves both untouched.
    if (text.read().value != item->name) text->value = item->name;
    visibility.set_if_neq(Visibility::Visible);
    // Outside the window the tooltip stays where it was.
    if (!has_cursor) continue;
    // Placed 12 px right of and 16 px below the pointer: a cursor at (200, 100) puts the corner at
    // (212, 116).
    if (node.read().left != px(cursor.x + 12) || node.read().top != px(cursor.y + 16)) {
      node->left = px(cursor.x + 12);
      node->top = px(cursor.y + 16);
    }
  }
}

}  // namespace client::ui::spawnmenu
