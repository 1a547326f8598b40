#pragma once
// The camera weapon: a zoom lens over the main camera. The right button held with the wheel
// zooms within 5..70 degrees, R resets to 20; switching away brings back the settings' view.

#include "engine/ecs/world.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"

namespace client::gameplay::weapons {

inline constexpr float kCameraStartFov = 20.0f;
inline constexpr float kCameraMinFov = 5.0f;
inline constexpr float kCameraMaxFov = 70.0f;
// Degrees per wheel line; turning the wheel up zooms in.
inline constexpr float kCameraZoomStep = 3.0f;

void handle_camera_input(engine::World& world);
void restore_camera_on_weapon_switch(engine::World& world);

}  // namespace client::gameplay::weapons
