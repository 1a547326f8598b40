#pragma once
// The main menu's panel for joining a server: title, version, hint, the user-name and
// server-address fields, the error line, and the Connect and Settings buttons.

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::main_menu {

// The panel's root; hidden until the menu shows it.
struct ConnectPanelContainer {};
// The two field boxes; they report pointer interaction like buttons.
struct UsernameInput {};
struct ServerAddressInput {};
// The text node inside a field box.
struct InputFieldText {};
// The line under the fields that shows `MainMenuInput::error_message`.
struct ErrorMessageText {};
struct ConnectButton {};
struct MainMenuSettingsButton {};

// Builds the panel as the last child of `parent` (through the world's command queue, so the
// entities exist once the queue is applied) and returns its root.
engine::Entity spawn_connect_panel(engine::World& world, engine::Entity parent,
                                   const hud::UiFonts& fonts);

}  // namespace client::ui::main_menu
