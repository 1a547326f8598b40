/*
 * Runs the main menu's settings panel: passes its buttons to the shared settings code, switches
 * between menu screens and fills the value texts when the panel opens. The button systems write
 * `MainMenuScreen` and the display systems read it. `MainMenuSettingsInitialized` links the two
 * display systems: the general fill sets it after a success and clears it once the panel is
 * closed, and the Discord text waits for it.
 */
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "src/bin/client/ui/settings_controls.hpp"

namespace client::ui::main_menu {
namespace {

using settings::SettingControl;
using settings::SettingDisplay;

// Hover and idle colours; a press switches the menu to `screen`.
template <class Marker>
void switch_panel_on_press(engine::World& world, MainMenuScreen screen) {
  // The `Changed` filter yields a button only when its interaction has changed since the last run,
  // so holding it down switches the screen once, not every frame.
  for (auto [interaction, background] :
       world.query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<Marker>,
                   engine::Changed<engine::ui::Interaction>>()) {
    switch (interaction.state) {
      case engine::ui::InteractionState::Hovered:
        background.set_if_neq({settings::colors::hover()});
        break;
      case engine::ui::InteractionState::None:
        background.set_if_neq({settings::colors::idle()});
        break;
      // The background keeps its last colour during a press; the next change to hovered or idle
      // sets it again.
      case engine::ui::InteractionState::Pressed:
        world.resource_mut<MainMenuScreen>().set_if_neq(screen);
        break;
    }
  }
}

// A missing `MainMenuScreen` counts as closed, so the display systems do nothing before the menu
// exists.
bool settings_shown(const engine::World& world) {
  const auto* screen = world.get_resource<MainMenuScreen>();
  return screen && *screen == MainMenuScreen::Settings;
}

}  // namespace

// Each control of the panel is in exactly one of the three lists in this file. One listed twice
// would be handed to the shared handler by two systems.
void handle_main_menu_settings_controls(engine::World& world) {
  static constexpr SettingControl kControls[] = {SettingControl::FovDecrease,
                                                 SettingControl::FovIncrease,
                                                 SettingControl::VsyncToggle,
                                                 SettingControl::AudioVolumeDecrease,
                                                 SettingControl::AudioVolumeIncrease,
                                                 SettingControl::RenderDistanceDecrease,
                                                 SettingControl::RenderDistanceIncrease,
                                                 SettingControl::CollisionSoundsToggle,
                                                 SettingControl::ClearAssetCache};
  settings::handle_setting_buttons(world, kControls);
}

void handle_main_menu_graphics_settings(engine::World& world) {
  static constexpr SettingControl kControls[] = {
      SettingControl::ShadowsToggle, SettingControl::VolumetricLightingToggle,
      SettingControl::ExposureModeToggle, SettingControl::AnisotropicFilteringToggle};
  settings::handle_setting_buttons(world, kControls);
}

void handle_main_menu_discord_rpc_setting(engine::World& world) {
  static constexpr SettingControl kControls[] = {SettingControl::DiscordRpcToggle};
  settings::handle_setting_buttons(world, kControls);
}

void handle_main_menu_settings_button(engine::World& world) {
  switch_panel_on_press<MainMenuSettingsButton>(world, MainMenuScreen::Settings);
}

void handle_main_menu_back_button(engine::World& world) {
  switch_panel_on_press<MainMenuBackButton>(world, MainMenuScreen::Connect);
}

void init_main_menu_settings_display(engine::World& world) {
  auto initialized = world.resource_mut<MainMenuSettingsInitialized>();
  if (!settings_shown(world)) {
    // The flag is read before it is written, so a closed panel does not touch the resource every
    // frame.
    if (initialized.read().value) initialized->value = false;
    return;
  }
  if (initialized.read().value) return;
  // `show_setting` stands to the left of `|| any` on purpose: the other way round, the first
  // success would short-circuit the expression and leave the remaining displays unfilled.
  bool any = false;
  // Discord's text has a system of its own.
  for (SettingDisplay display : settings::kAllSettingDisplays)
    if (display != SettingDisplay::DiscordRpc) any = settings::show_setting(world, display) || any;
  // If no display reported success, the flag stays false and the next run tries again.
  if (any) initialized->value = true;
}

// Unlike the general fill, this repeats on every run while the panel is open. It starts only once
// that fill has set the flag.
void init_main_menu_discord_rpc_display(engine::World& world) {
  if (!settings_shown(world) || !world.resource<MainMenuSettingsInitialized>().value) return;
  settings::show_setting(world, SettingDisplay::DiscordRpc);
}

}  // namespace client::ui::main_menu
