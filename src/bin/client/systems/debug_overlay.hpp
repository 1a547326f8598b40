#pragma once
// The debug overlay: F3 shows a text panel in the top-left corner with the frame rate, where
// the local player is and moves, where the camera faces, the counts of objects and players, the
// debug switches and what the camera looks at; B (while it shows) switches the world objects'
// boxes, F5 the physics outlines. Keys act only while the cursor is captured.

#include <string>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"

namespace client::systems {

// Marks the overlay's text node.
struct DebugInfoText {};

void handle_debug_input(engine::World& world);
// While the overlay is on, rebuilds its text every frame; while off, keeps it hidden.
void update_debug_info_text(engine::World& world);

// Where a camera with the world matrix `matrix` faces: its forward unit vector and its yaw and
// pitch in radians (pitch positive looking up). A degenerate matrix gives numbers that are not.
struct CameraAngles {
  glm::vec3 forward;
  float yaw;
  float pitch;
};
CameraAngles camera_angles(const glm::mat4& matrix);

// The compass sector the camera faces for `yaw` (+Z north, +X east).
std::string_view compass_label(float yaw);

// The overlay shows a texture label without the cache source's prefix.
std::string_view shown_texture_label(std::string_view label);

}  // namespace client::systems
