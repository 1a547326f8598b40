#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Lights in physically based units. The camera's exposure maps them to the displayed range: with
// the default exposure (EV100 9.7), an illuminance of about 1000 lux reads as mid-grey on white.

namespace engine::render {

/// Resource: light that reaches every surface from every side; `brightness` in cd/m².
struct AmbientLight {
  glm::vec4 color{1.0f};
  float brightness = 80.0f;
};

/// A light bulb at the entity's position. `intensity` in lumens, `range` in metres (the light fades
/// to nothing there), `radius` the bulb size in metres (softens highlights).
struct PointLight {
  glm::vec4 color{1.0f};
  float intensity = 1'000'000.0f;
  float range = 20.0f;
  float radius = 0.0f;
  bool shadows_enabled = false;
};

/// A point light restricted to a cone along the entity's forward (-Z) axis; full strength inside
/// `inner_angle`, fading to nothing at `outer_angle` (radians from the axis).
struct SpotLight {
  glm::vec4 color{1.0f};
  float intensity = 1'000'000.0f;
  float range = 20.0f;
  float radius = 0.0f;
  float inner_angle = 0.0f;
  float outer_angle = 0.785398163f;
  bool shadows_enabled = false;
};

/// Parallel light shining along the entity's forward (-Z) axis; `illuminance` in lux.
struct DirectionalLight {
  glm::vec4 color{1.0f};
  float illuminance = 10'000.0f;
  bool shadows_enabled = false;
};

}  // namespace engine::render
