#pragma once
// The main menu's settings panel: a card with a title, ten setting rows, a separator, Clear
// Asset Cache and Back. Each control carries its marker here and the shared settings control
// components (ui/settings_controls.hpp) that do the work. The card is taller than a 720 px
// window, so it scrolls; its buttons form a keyboard focus group while it is shown.

#include <string_view>

#include "engine/ecs/world.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::main_menu {

// The focus group of the panel's buttons, in row order, Back last.
inline constexpr std::string_view kMainMenuSettingsGroup = "main_menu_settings";

struct MainMenuFovDecreaseButton {};
struct MainMenuFovIncreaseButton {};
struct MainMenuFovValueText {};
struct MainMenuVsyncToggleButton {};
struct MainMenuVsyncValueText {};  // the indicator icon
struct MainMenuAudioVolumeDecreaseButton {};
struct MainMenuAudioVolumeIncreaseButton {};
struct MainMenuAudioVolumeValueText {};
struct MainMenuRenderDistanceDecreaseButton {};
struct MainMenuRenderDistanceIncreaseButton {};
struct MainMenuRenderDistanceValueText {};
struct MainMenuCollisionSoundsToggleButton {};
struct MainMenuCollisionSoundsValueText {};
struct MainMenuShadowsToggleButton {};
struct MainMenuShadowsValueText {};
struct MainMenuVolumetricLightingToggleButton {};
struct MainMenuVolumetricLightingValueText {};
struct MainMenuExposureModeToggleButton {};
struct MainMenuExposureModeValueText {};
struct MainMenuAnisotropicFilteringToggleButton {};
struct MainMenuAnisotropicFilteringValueText {};
struct MainMenuDiscordRpcToggleButton {};
struct MainMenuDiscordRpcValueText {};
struct MainMenuClearCacheButton {};
struct MainMenuBackButton {};

// Builds the hidden panel as the last child of `root`, with placeholder values until the
// opening fill shows the settings.
void spawn_main_menu_settings_panel(engine::Commands& commands, engine::Entity root,
                                    const hud::UiFonts& fonts);

// Resource: the displays were filled for the current opening of the panel.
struct MainMenuSettingsInitialized {
  bool value = false;
};

void handle_main_menu_settings_controls(engine::World& world);
void handle_main_menu_graphics_settings(engine::World& world);
void handle_main_menu_discord_rpc_setting(engine::World& world);
// Settings (on the connect panel) and Back switch `MainMenuScreen`.
void handle_main_menu_settings_button(engine::World& world);
void handle_main_menu_back_button(engine::World& world);
// Fills every display but Discord's once per opening of the panel.
void init_main_menu_settings_display(engine::World& world);
// Keeps the Discord text on the setting while the panel is open.
void init_main_menu_discord_rpc_display(engine::World& world);

}  // namespace client::ui::main_menu
