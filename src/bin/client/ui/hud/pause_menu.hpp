#pragma once
// The pause menu: an overlay with the main panel ("Paused": Resume, Settings, Back to Menu) and
// the settings panel beside it. It has no key of its own: it shows whenever the cursor is free
// in the game and neither the spawn menu nor the chat holds it. Resuming locks the cursor again.

#include <string_view>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::hud {

struct PauseMenu {};
struct MainMenuContainer {};
struct SettingsMenuContainer {};
struct ResumeButton {};
struct SettingsButton {};
struct BackToMenuButton {};
// The settings panel's Close button.
struct BackButton {};

// Stacking among the UI's roots: the menu lies over the game's overlays and name tags, which
// come and go during the game.
inline constexpr int kPauseMenuZ = 50;

inline constexpr std::string_view kPauseMainGroup = "pause_menu_main";
inline constexpr std::string_view kPauseSettingsGroup = "pause_menu_settings";

// Builds the hidden overlay with both panels (the settings rows included).
void spawn_pause_menu(engine::Commands& commands, const UiFonts& fonts);

// Shows the menu while the cursor is free and neither the spawn menu nor the chat is open, the
// settings panel while it is open, and points keyboard navigation at the shown panel.
void update_pause_menu_visibility(engine::World& world);
// Resume, Settings, Back to Menu and the settings panel's Close: colours and presses.
void update_pause_menu_main_buttons(engine::World& world);

}  // namespace client::ui::hud
