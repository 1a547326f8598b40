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
using settings::SettingControl;
using settings::SettingDisplay;

void divider(engine::Commands& commands, Entity panel, float margin) {
  spawn_child(
      commands, panel,
      Node{.margin = UiRect::px(0, 0, margin, margin), .width = percent(100), .height = px(1)},
      BackgroundColor{palette::field_border()});
}

void show_every_setting(engine::World& world) {
  for (SettingDisplay display : settings::kAllSettingDisplays)
    settings::show_setting(world, display);
}

}  // namespace

void spawn_settings_panel(engine::Commands& commands, Entity panel, const UiFonts& fonts) {
  spawn_text(commands, panel, bottom_margin(16), "Settings", fonts.bold, 28, Color::white());
  settings::SettingsRows rows{commands, fonts, panel, kPauseSettingsGroup};
  rows.stepper<FovDecreaseButton, FovValueText, FovIncreaseButton>(
      "Field of View", "70", 44, SettingControl::FovDecrease, SettingControl::FovIncrease,
      SettingDisplay::Fov);
  rows.vsync_box<VsyncToggleButton, VsyncValueText>("VSync");
  rows.stepper<AudioVolumeDecreaseButton, AudioVolumeValueText, AudioVolumeIncreaseButton>(
      "Audio Volume", "50%", 44, SettingControl::AudioVolumeDecrease,
      SettingControl::AudioVolumeIncrease, SettingDisplay::AudioVolume);
  rows.stepper<RenderDistanceDecreaseButton, RenderDistanceValueText, RenderDistanceIncreaseButton>(
      "Render Distance", "1000", 50, SettingControl::RenderDistanceDecrease,
      SettingControl::RenderDistanceIncrease, SettingDisplay::RenderDistance);
  rows.cycle<CollisionSoundsToggleButton, CollisionSoundsValueText>(
      "Collision Sounds", "On", 80, SettingControl::CollisionSoundsToggle,
      SettingDisplay::CollisionSounds);
  rows.cycle<ShadowsToggleButton, ShadowsValueText>(
      "Shadows", "On", 80, SettingControl::ShadowsToggle, SettingDisplay::Shadows);
  rows.cycle<VolumetricLightingToggleButton, VolumetricLightingValueText>(
      "Volumetric Lighting", "On", 80, SettingControl::VolumetricLightingToggle,
      SettingDisplay::VolumetricLighting);
  rows.cycle<ExposureModeToggleButton, ExposureModeValueText>("Exposure Mode", "Normal", 100,
                                                              SettingControl::ExposureModeToggle,
                                                              SettingDisplay::ExposureMode);
  rows.cycle<AnisotropicFilteringToggleButton, AnisotropicFilteringValueText>(
      "Anisotropic Filtering", "16x", 80, SettingControl::AnisotropicFilteringToggle,
      SettingDisplay::AnisotropicFiltering);
  rows.cycle<DiscordRpcToggleButton, DiscordRpcValueText>(
      "Discord RPC", "On", 80, SettingControl::DiscordRpcToggle, SettingDisplay::DiscordRpc);
  divider(commands, panel, 12);
  const Entity clear = rows.button<ClearCacheButton>(
      panel, Node{.width = percent(100), .height = px(50)}, 12, settings::colors::idle(),
      SettingControl::ClearAssetCache, /*sounds=*/false);
  spawn_text(commands, clear, Node{}, "Clear Asset Cache", fonts.regular, 17,
             Color::srgb(1.0f, 0.624f, 0.039f));
  divider(commands, panel, 8);
  const Entity close =
      spawn_child(commands, panel,
                  Node{.justify_content = engine::ui::JustifyContent::Center,
                       .align_items = engine::ui::AlignItems::Center,
                       .border = UiRect::all(px(2)),
                       .width = percent(100),
                       .height = px(50)},
                  BackgroundColor{settings::colors::idle()}, engine::ui::BorderRadius::all(12),
                  engine::ui::BorderColor::all(Color::transparent()), engine::ui::Button{},
                  engine::ui::Interaction{}, keyboard_nav::Focusable{100, true},
                  keyboard_nav::FocusGroup{kPauseSettingsGroup}, BackButton{});
  spawn_text(commands, close, Node{}, "Close", fonts.regular, 17, palette::accent());
}

void refresh_pause_menu_settings(engine::World& world) {
  if (world.is_resource_changed<PauseMenuState>() && world.resource<PauseMenuState>().settings_open)
    world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = true;
  if (!world.resource<PauseMenuState>().settings_open) {
    if (world.resource<PauseMenuSettingsNeedsRefresh>().value)
      world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = false;
    return;
  }
  if (!world.resource<PauseMenuSettingsNeedsRefresh>().value) return;
  // One pass for every display, Discord's too: the opening frame shows them all.
  show_every_setting(world);
  world.resource_mut<PauseMenuSettingsNeedsRefresh>()->value = false;
}

void apply_initial_settings(engine::World& world) {
  show_every_setting(world);
  apply_settings_to_camera(world);
  apply_vsync_to_window(world);
}

}  // namespace client::ui::hud
