#pragma once
// The spawn menu: a full-screen overlay held open with Q (or toggled with F2) during play, with
// a sidebar of two tabs (Props, Tools) beside either the item grid or the tool-gun tab, a
// tooltip naming the hovered item and a right-click context menu. Opening frees the cursor,
// closing captures it again.

#include <cstddef>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::spawnmenu {

// Markers of the tree's parts.
struct SpawnMenuRoot {};
struct CategoryTabsContainer {};
struct SpawnItemsGrid {};
struct ToolsContainer {};
struct SpawnItemTooltip {};
struct ContextMenuRoot {};
// A tab: 0 Props, 1 Tools.
struct CategoryTab {
  std::size_t index = 0;
};

// The focus group of the two tabs.
inline constexpr std::string_view kTabsFocusGroup = "spawn_menu_tabs";

// Spawns the tooltip, the hidden overlay with the tool-gun tab, and the context-menu panel.
void spawn_spawn_menu_ui(engine::Commands& commands, const hud::UiFonts& fonts);

// Q pressed during play opens the menu and Q released closes it; F2 toggles it. While the poster
// URL field has focus neither closes it.
void handle_spawn_menu_input(engine::World& world);
// Shows the overlay while open and gives the tabs the keyboard focus; hides the tooltip and the
// context menu when closed.
void update_spawn_menu_visibility(engine::World& world);
// While closed: no context-menu target, and the poster field loses focus and its text.
void cleanup_context_menu_on_close(engine::World& world);
// A pressed tab selects its category; the tabs' colours follow selection and hover.
void handle_category_tabs(engine::World& world);

}  // namespace client::ui::spawnmenu
