// Opening and closing the spawn menu, what it shows while open, and its tabs.

#include <optional>

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/menu_look.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"
#include "src/bin/client/ui/text_input.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::input::KeyCode;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::InteractionState;
using text_input::TextInputState;

// One focused field is enough. While this is true, Q and F2 belong to the text being typed and
// must not act on the menu.
bool poster_field_focused(engine::World& world) {
  for (auto [state] : world.query<const TextInputState, engine::With<PosterUrlInput>>())
    if (state.focused) return true;
  return false;
}

// Does not look at the current state itself; the caller has to check that the menu is closed and
// the cursor locked.
void open_menu(engine::World& world) {
  world.resource_mut<SpawnMenuState>()->is_open = true;
  gameplay::input::release_cursor(world);
}

// The hovered item must be cleared here: update_spawn_item_tooltip does not look at `is_open` and
// would go on showing the name over the game. The context menu's target and the poster field are
// left to cleanup_context_menu_on_close.
void close_menu(engine::World& world) {
  auto menu = world.resource_mut<SpawnMenuState>();
  menu->is_open = false;
  menu->hovered_item.reset();
  gameplay::input::capture_cursor(world);
}

template <class Marker>
void show_all(engine::World& world, Visibility visibility) {
  for (auto [shown] : world.query<Visibility, engine::With<Marker>>()) shown.set_if_neq(visibility);
}

// Selection outranks hover. A pressed tab needs no colour of its own, since handle_category_tabs
// selects it before painting.
Color tab_color(InteractionState state, bool selected) {
  if (selected) return palette::accent();
  return state == InteractionState::Hovered ? look::faint_highlight() : Color::transparent();
}

}  // namespace

void handle_spawn_menu_input(engine::World& world) {
  // The cursor is the window's: without one the menu neither opens nor closes.
  if (!world.contains_resource<engine::window::Window>()) return;
  const auto* keys = world.get_resource<engine::input::ButtonInput<KeyCode>>();
  if (!keys) return;
  const bool field_free = !poster_field_focused(world);
  // Both are read afresh at each use because the F2 branch may have just changed them. If F2 and Q
  // go down together on a closed menu, F2 opens it and the Q branch then finds it open.
  const auto is_open = [&] { return world.resource<SpawnMenuState>().is_open; };
  const auto locked = [&] { return world.resource<CursorLocked>().value; };
  // Opening needs a locked cursor, so F2 does nothing while the cursor is already free for some
  // other reason.
  if (keys->just_pressed(KeyCode::F2) && field_free) {
    if (is_open()) {
      close_menu(world);
    } else if (locked()) {
      open_menu(world);
    }
  }
  if (keys->just_pressed(KeyCode::KeyQ) && locked() && !is_open()) open_menu(world);
  // How the menu was opened plays no part: after opening it with F2, a tap on Q is ignored when
  // pressed and closes the menu when released.
  if (keys->just_released(KeyCode::KeyQ) && field_free && is_open()) close_menu(world);
}

void update_spawn_menu_visibility(engine::World& world) {
  const bool open = world.resource<SpawnMenuState>().is_open;
  show_all<SpawnMenuRoot>(world, open ? Visibility::Visible : Visibility::Hidden);
  auto focus = world.resource_mut<keyboard_nav::ActiveFocusGroup>();
  const bool tabs_focused = focus.read().group == kTabsFocusGroup;
  if (open) {
    // The focus is taken over only if another group holds it. Resetting it on every run would drop
    // the tab the player has just reached with the keyboard.
    if (!tabs_focused) {
      focus->group = kTabsFocusGroup;
      focus->focused.reset();
    }
    return;
  }
  show_all<SpawnItemTooltip>(world, Visibility::Hidden);
  // The target is gone once the menu closes; so is its panel.
  show_all<ContextMenuRoot>(world, Visibility::Hidden);
  // Gives the focus up only if the tabs hold it, so a group that belongs to another part of the
  // interface is not disturbed while this menu is closed.
  if (tabs_focused) {
    focus->group.reset();
    focus->focused.reset();
  }
}

void cleanup_context_menu_on_close(engine::World& world) {
  if (world.resource<SpawnMenuState>().is_open) return;
  if (world.resource<SpawnMenuState>().context_menu)
    world.resource_mut<SpawnMenuState>()->context_menu.reset();
  for (auto [state] : world.query<TextInputState, engine::With<PosterUrlInput>>()) {
    // A field without focus keeps its text. One that stayed focused would make
    // poster_field_focused hold back F2, and the key could not open the menu again.
    if (!state.read().focused) continue;
    state->focused = false;
    state->select_all = false;
    state->text.clear();
  }
}

void handle_category_tabs(engine::World& world) {
  // The Changed filter limits this to tabs whose interaction has just changed, so a button held
  // down does not select its tab again on every run.
  for (auto [tab, interaction] : world.query<const CategoryTab, const engine::ui::Interaction,
                                             engine::Changed<engine::ui::Interaction>>())
    if (interaction.state == InteractionState::Pressed &&
        world.resource<SpawnMenuState>().selected_category != tab.index)
      world.resource_mut<SpawnMenuState>()->selected_category = tab.index;
  // Every tab is repainted when the selection moved, so the one left behind loses its colour.
  const std::size_t selected = world.resource<SpawnMenuState>().selected_category;
  std::optional<std::size_t>& painted = world.local<std::optional<std::size_t>>();
  // `painted` is empty on the first run and so differs from any selection, which gets all tabs
  // painted once. Later, going from tab 0 to tab 1 repaints both, though the pointer touched just
  // one.
  const bool moved = painted != selected;
  painted = selected;
  for (auto [tab, interaction, background] :
       world.query<const CategoryTab, engine::ui::Interaction, BackgroundColor>()) {
    if (!moved && !interaction.is_changed()) continue;
    background.set_if_neq({tab_color(interaction.read().state, tab.index == selected)});
  }
}

}  // namespace client::ui::spawnmenu
