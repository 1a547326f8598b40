#pragma once
// The main menu's frame: its camera, the aurora background and one full-window UI root holding
// the start-up sequence's panels and the connect panel; which interactive panel shows once the
// sequence is done; and its removal when the menu is left.

#include <cstdint>

#include "engine/ecs/world.hpp"

namespace client::ui::main_menu {

// Resource: the interactive panel the menu shows. Reset to `Connect` on every entry.
enum class MainMenuScreen : std::uint8_t { Connect, Settings };

struct MainMenuRoot {};
struct MainMenuCamera {};
// The settings panel's root, shown in place of the connect panel.
struct MainMenuSettingsContainer {};

// On entering the main menu: fonts, materials, camera, background, the sequence's state and
// the panels, all made anew.
void spawn_main_menu(engine::World& world);
// Every frame in the menu: once the start-up sequence is done, shows the panel `MainMenuScreen`
// names and hides the other; the settings panel stays hidden until then. The settings panel's
// focus group is active while it shows.
void update_main_menu_panels(engine::World& world);
// On leaving the main menu: removes the frame's entities, their mesh and material, and the
// sequence's state.
void cleanup_main_menu(engine::World& world);

}  // namespace client::ui::main_menu
