#pragma once

#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Lights in physically based units. The camera's exposure maps them to the displayed range: with
// the default exposure (EV100 9.7), an illuminance of about 1000 lux reads as mid-grey on white.
//
// A light lights what the cameras that share a render layer with it see (`RenderLayers` on the
// light's entity, layer 0 without one), so a scene on its own layer keeps its lights to itself.
// Shadows can be switched per light from frame to frame; the renderer keeps shadow-map room for the
// most lights it has seen casting, so switching does not reallocate.

namespace engine::render {

/// Resource: light that reaches every surface from every side; `brightness` in cd/m².
struct AmbientLight {
  glm::vec4 color{1.0f};
  float brightness = 80.0f;
};

/// A light bulb at the entity's position. `intensity` in lumens, `range` in metres (the light fades
/// to nothing there), `radius` the bulb size in metres (softens highlights). Its shadow is a cube
/// map around it.
struct PointLight {
  glm::vec4 color{1.0f};
  float intensity = 1'000'000.0f;
  float range = 20.0f;
  float radius = 0.0f;
  bool shadows_enabled = false;
  /// Metres the looked-up point moves towards the light, against shadow acne.
  float shadow_depth_bias = 0.08f;
  /// Shadow-map texels the looked-up point moves along the surface normal, against acne on
  /// surfaces turned away from the light; grows with distance like the texels do.
  float shadow_normal_bias = 0.6f;
  /// Nothing nearer to the light than this casts a shadow.
  float shadow_map_near_z = 0.1f;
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
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
  float shadow_map_near_z = 0.1f;
};

/// Parallel light shining along the entity's forward (-Z) axis; `illuminance` in lux. Its shadow
/// is split into cascades along each camera's view (`CascadeShadowConfig`).
struct DirectionalLight {
  glm::vec4 color{1.0f};
  float illuminance = 10'000.0f;
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
};

/// How a directional light's shadow is split along a camera's view: `cascade_count` maps (at most
/// 4), the first reaching `first_cascade_far_bound` metres, the others growing geometrically up to
/// `maximum_distance`, the shadow distance, beyond which nothing is shadowed. Neighbouring cascades
/// overlap by `overlap_proportion` of the nearer one so the filter never falls off an edge.
/// Optional on the light's entity; these are the values without one.
struct CascadeShadowConfig {
  std::uint32_t cascade_count = 4;
  float minimum_distance = 0.1f;
  float first_cascade_far_bound = 10.0f;
  float maximum_distance = 150.0f;
  float overlap_proportion = 0.2f;
};

/// Resource: shadow-map sizes in texels: each cascade of a directional light, and each spot light
/// and each cube face of a point light. Drawing the maps costs in proportion to their area.
struct ShadowMapSettings {
  std::uint32_t directional_size = 1024;
  std::uint32_t local_size = 1024;
};

}  // namespace engine::render
