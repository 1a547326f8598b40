/*
 * Fills the pause menu's settings card and keeps its displayed values in line with the settings.
 * The rows come from the shared builder, which receives this menu's marker types as a template
 * argument. Opening the panel changes `PauseMenuState`, which raises a refresh flag; the same run
 * then refills the displays and lowers the flag. Entering the game takes a separate path that
 * fills the displays and also applies the settings to camera and window.
 */
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"

#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/settings_rows.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::hud {
namespace {

using engine::Entity;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;
using settings::SettingDisplay;

// Maps the names of the shared rows to this menu's own component types; `setting_rows` takes the
// struct as its template argument. The `...Value` aliases name what displays a setting, the others
// name buttons.
struct Markers {
  using FovDecrease = FovDecreaseButton;
  using FovValue = FovValueText;
  using FovIncrease = FovIncreaseButton;
  using VsyncToggle = VsyncToggleButton;
  using VsyncValue = VsyncValueText;
  using AudioVolumeDecrease = AudioVolumeDecreaseButton;
  using AudioVolumeValue = AudioVolumeValueText;
  using AudioVolumeIncrease = AudioVolumeIncreaseButton;
  using RenderDistanceDecrease = RenderDistanceDecreaseButton;
  using RenderDistanceValue = RenderDistanceValueText;
  using RenderDistanceIncrease = RenderDistanceIncreaseButton;
  using CollisionSoundsToggle = CollisionSoundsToggleButton;
  using CollisionSoundsValue = CollisionSoundsValueText;
  using ShadowsToggle = ShadowsToggleButton;
  using ShadowsValue = ShadowsValueText;
  using VolumetricLightingToggle = VolumetricLightingToggleButton;
  using VolumetricLightingValue = VolumetricLightingValueText;
  using ExposureModeToggle = ExposureModeToggleButton;
  using ExposureModeValue = ExposureModeValueText;
  using AnisotropicFilteringToggle = AnisotropicFilteringToggleButton;
  using AnisotropicFilteringValue = AnisotropicFilteringValueText;
  using DiscordRpcToggle = DiscordRpcToggleButton;
  using DiscordRpcValue = DiscordRpcValueText;
};

void show_every_setting(engine::World& world) {
  for (SettingDisplay display : settings::kAllSettingDisplays)
    settings::show_setting(world, display);
}

}  // namespace

// Expects `panel` to be an empty column: the children are laid out in the order they are spawned
// here, so title, body, divider and Close must keep this sequence.
void spawn_settings_panel(engine::Commands& commands, Entity panel, const UiFonts& fonts) {
  spawn_text(commands, panel, bottom_margin(16), "Settings", fonts.bold, 28, Color::white());
  // The rows scroll between the title and Close, which stays in view.
  const Entity body =
      spawn_child(commands, panel,
                  scrolling_part(Node{.flex_direction = engine::ui::FlexDirection::Column,
                                      .align_items = engine::ui::AlignItems::Center,
                                      .row_gap = 12}));
  // These rows are children of `body` and so scroll with it. They join the same focus group as
  // Close, which lets the keyboard move between them.
  settings::SettingsRows rows{commands, fonts, body, kPauseSettingsGroup};
  rows.setting_rows<Markers>();
  rows.divider(12);
  rows.clear_cache_button<ClearCacheButton>(/*sounds=*/false);
  // A second builder with `panel` as its parent puts this divider outside the scrolling part, next
  // to Close.
  settings::SettingsRows{commands, fonts, panel}.divider(8);
  // `flex_shrink` 0 keeps the button at its 50 pixels when the card is squeezed, so the scrolling
  // body has to give way instead.
  const Entity close =
      spawn_child(commands, panel,
                  Node{.justify_content = engine::ui::JustifyContent::Center,
                       .align_items = engine::ui::AlignItems::Center,
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(50),
                       .flex_shrink = 0},
                  BackgroundColor{settings::colors::idle()}, engine::ui::BorderRadius::all(12),
                  engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
                  engine::ui::Interaction{}, keyboard_nav::Focusable{100, true},
                  keyboard_nav::FocusGroup{kPauseSettingsGroup}, BackButton{});
  spawn_text(commands, close, Node{}, "Close", fonts.regular, 17, palette::accent());
}

// Works in three steps: raise the flag on a change that leaves the panel open, drop it if the
// panel is closed, otherwise refill and lower it. A press on Settings while the panel is open also
// counts as a change and refills again.
void refresh_pause_menu_settings(engine::World& world) {
  if (world.is_resource_changed<PauseMenuState>() && world.resource<PauseMenuState>().settings_open)
    world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = true;
  if (!world.resource<PauseMenuState>().settings_open) {
    // A flag left over from a panel that closed before its refill is dropped, and it is written
    // only if set.
    if (world.resource<PauseMenuSettingsNeedsRefresh>().value)
      world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = false;
    return;
  }
  if (!world.resource<PauseMenuSettingsNeedsRefresh>().value) return;
  // One pass for every display, Discord's too: the opening frame shows them all.
  show_every_setting(world);
  world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = false;
}

// Needs the main camera to exist: without it the camera step returns silently, and the field of
// view would wait for the next press on a camera control.
void apply_initial_settings(engine::World& world) {
  show_every_setting(world);
  apply_settings_to_camera(world);
  apply_vsync_to_window(world);
}

}  // namespace client::ui::hud
