/*
 * Drives the main camera's field of view from the weapon in hand. While the camera tool is held,
 * mouse and keys change the shared tool state, and its value is applied to the projection; with
 * another weapon the settings' value is applied instead. A second function watches for the tool
 * being put away and resets that state.
 */
#include "src/bin/client/gameplay/camera_tool.hpp"

#include <algorithm>
#include <optional>

#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"

namespace client::gameplay::weapons {
namespace {

using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;

constexpr std::string_view kLog = "client::gameplay::weapons";

// Sets the main camera's field of view in degrees, when there is exactly one main camera and
// its projection is a perspective one.
void set_main_camera_fov(engine::World& world, float degrees) {
  auto camera = world.query<engine::render::Camera3d, engine::With<MainCamera>>().single();
  if (!camera) return;
  // Compared before writing, so a call that changes nothing leaves the projection untouched. Exact
  // equality works because the same degrees always convert to the same float.
  auto& [camera3d] = *camera;
  const auto* perspective =
      std::get_if<engine::render::PerspectiveProjection>(&camera3d.read().projection);
  const float radians = degrees * kDegreesToRadians;
  if (!perspective || perspective->fov == radians) return;
  std::get<engine::render::PerspectiveProjection>(camera3d->projection).fov = radians;
}

// The weapon `restore_camera_on_weapon_switch` saw in its previous run.
struct PreviousWeapon {
  // Empty until the first run, which therefore never counts as a switch.
  std::optional<Weapon> value;
};

}  // namespace

void handle_camera_input(engine::World& world) {
  if (!cursor_is_locked(world) || ui::spawnmenu::spawn_menu_open(world)) return;
  // Checked before any input is handled, so the zoom state cannot change without a single main
  // camera to show it.
  if (!world.query<engine::Entity, engine::With<MainCamera>>().single()) return;
  const float settings_fov = world.resource<GameSettings>().fov;
  // Read either way, so wheel turns made before zooming never zoom later.
  const bool has_wheel = world.contains_resource<engine::Messages<engine::input::MouseWheel>>();
  // Runs on every call with another weapon, so a changed setting reaches the camera without a
  // weapon switch.
  if (world.resource<WeaponState>().current != Weapon::Camera) {
    if (has_wheel) world.read_messages<engine::input::MouseWheel>();
    set_main_camera_fov(world, settings_fov);
    return;
  }
  // Either input resource may be absent; its buttons then count as not pressed.
  const auto* mouse = world.get_resource<ButtonInput<MouseButton>>();
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  auto tool = world.resource_mut<CameraToolState>();
  if (mouse && mouse->just_pressed(MouseButton::Right)) tool->zooming = true;
  if (mouse && mouse->just_released(MouseButton::Right)) tool->zooming = false;
  if (mouse && mouse->just_pressed(MouseButton::Left))
    engine::log::info(kLog, "Camera: Screenshot! (not implemented yet)");
  if (has_wheel) {
    for (const engine::input::MouseWheel& wheel :
         world.read_messages<engine::input::MouseWheel>()) {
      // A positive turn narrows the view, a negative one widens it, and each result is clamped: a
      // turn of 2 takes off two steps but stops at the minimum.
      if (tool.read().zooming)
        tool->fov = std::min(kCameraMaxFov,
                             std::max(kCameraMinFov, tool.read().fov - kCameraZoomStep * wheel.y));
    }
  }
  // Comes after the wheel, so a reset wins over turns made in the same frame.
  if (keys && keys->just_pressed(KeyCode::KeyR)) {
    tool->fov = kCameraStartFov;
    tool->zooming = false;
    engine::log::info(kLog, "Camera: Reset zoom level");
  }
  // Applied whether or not the button is held: releasing it stops the wheel from zooming but keeps
  // the zoom reached.
  set_main_camera_fov(world, tool.read().fov);
}

// Acts only on the step from the camera tool to another weapon. The exchange stores the current
// weapon on every run, before the early return, so one switch triggers one reset.
void restore_camera_on_weapon_switch(engine::World& world) {
  const Weapon current = world.resource<WeaponState>().current;
  const std::optional<Weapon> previous =
      std::exchange(world.local<PreviousWeapon>().value, current);
  if (previous != Weapon::Camera || current == Weapon::Camera) return;
  auto tool = world.resource_mut<CameraToolState>();
  // Resetting the state here makes the tool start unzoomed when it is next taken out.
  tool->fov = kCameraStartFov;
  tool->zooming = false;
  // This function does not look at the cursor or the spawn menu, so the view is restored even
  // while the input handler returns early.
  set_main_camera_fov(world, world.resource<GameSettings>().fov);
}

}  // namespace client::gameplay::weapons
