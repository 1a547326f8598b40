// The pause menu's settings controls: the shared controls (ui/settings_controls.hpp) do the
// press, the value text and the save; in the game the field of view and render distance also
// reach the main camera at once, and VSync the window.

#include <algorithm>

#include "engine/render/camera.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/pause_settings_panel.hpp"
#include "src/bin/client/ui/settings_controls.hpp"

namespace client::ui::hud {
namespace {

using settings::SettingControl;

bool touches_camera(SettingControl control) {
  switch (control) {
    case SettingControl::FovDecrease:
    case SettingControl::FovIncrease:
    case SettingControl::RenderDistanceDecrease:
    case SettingControl::RenderDistanceIncrease:
      return true;
    default:
      return false;
  }
}

void handle(engine::World& world, std::span<const SettingControl> controls) {
  const auto pressed = settings::handle_setting_buttons(world, controls);
  if (std::any_of(pressed.begin(), pressed.end(), touches_camera)) apply_settings_to_camera(world);
}

}  // namespace

void apply_settings_to_camera(engine::World& world) {
  const auto* game = world.get_resource<GameSettings>();
  auto found = world.query<engine::render::Camera3d, engine::With<MainCamera>>().single();
  if (!game || !found) return;
  auto camera = std::get<0>(*found);
  const auto* perspective =
      std::get_if<engine::render::PerspectiveProjection>(&camera.read().projection);
  if (!perspective) return;
  engine::render::PerspectiveProjection wanted = *perspective;
  wanted.fov = game->fov * kDegreesToRadians;
  wanted.far = game->render_distance;
  if (wanted.fov != perspective->fov || wanted.far != perspective->far) camera->projection = wanted;
}

void apply_vsync_to_window(engine::World& world) {
  const auto* game = world.get_resource<GameSettings>();
  auto window = world.get_resource_mut<engine::window::Window>();
  // Written only when it differs: the renderer makes a new swapchain for each change.
  if (game && window && window.read().vsync != game->vsync) window->vsync = game->vsync;
}

void update_pause_menu_settings_fov_vsync(engine::World& world) {
  static constexpr SettingControl kControls[] = {
      SettingControl::FovDecrease, SettingControl::FovIncrease, SettingControl::VsyncToggle};
  handle(world, kControls);
  // Also a change made in the main menu: in the game the window follows the setting.
  apply_vsync_to_window(world);
}

void update_pause_menu_settings_audio_render(engine::World& world) {
  static constexpr SettingControl kControls[] = {
      SettingControl::AudioVolumeDecrease, SettingControl::AudioVolumeIncrease,
      SettingControl::RenderDistanceDecrease, SettingControl::RenderDistanceIncrease};
  handle(world, kControls);
}

void update_pause_menu_settings_collision(engine::World& world) {
  static constexpr SettingControl kControls[] = {SettingControl::CollisionSoundsToggle};
  handle(world, kControls);
}

void update_pause_menu_settings_graphics(engine::World& world) {
  static constexpr SettingControl kControls[] = {
      SettingControl::ShadowsToggle, SettingControl::VolumetricLightingToggle,
      SettingControl::ExposureModeToggle, SettingControl::AnisotropicFilteringToggle};
  handle(world, kControls);
}

void update_pause_menu_discord_rpc_setting(engine::World& world) {
  static constexpr SettingControl kControls[] = {SettingControl::DiscordRpcToggle};
  handle(world, kControls);
}

void update_pause_menu_settings_actions(engine::World& world) {
  static constexpr SettingControl kControls[] = {SettingControl::ClearAssetCache};
  handle(world, kControls);
}

}  // namespace client::ui::hud
