/*
 * Turns each light definition into an entity with the matching renderer component. The definition
 * is printed first, then its variant picks one of three overloads, which copies the numbers into
 * the component and puts place and direction into the transform. Point lights take no rotation and
 * directional lights no position.
 */
#include "src/world/world_lights.hpp"

#include <cstdio>
#include <source_location>

#include <fmt/format.h>

#include "engine/ecs/name.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/volumetric_light.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/rotation.hpp"
#include "src/world/markers.hpp"

namespace quarvel::world {

namespace {

using protocol::LightDef;

glm::vec4 linear_color(const std::array<float, 3>& srgb) {
  return engine::ui::Color::srgb(srgb[0], srgb[1], srgb[2]).vec4();
}
glm::vec3 to_glm(protocol::Vec3 v) {
  return {v.x, v.y, v.z};
}
// A light with an unusable rotation shines along -Z: a missing light would darken its part of
// the world.
glm::quat light_rotation(const protocol::Quat& rotation, std::string_view name) {
  return protocol::unit_rotation_or_identity(rotation, fmt::format("Light {:?}", name));
}

// The definition on standard error, where a developer looks while building a map.
void print_definition(const LightDef& light,
                      std::source_location at = std::source_location::current()) {
  // `at` is filled in at the call, so every light prints the same position, that of the loop
  // below.
  fmt::print(stderr, "[{}:{}:{}] light_def = {}\n", at.file_name(), at.line(), at.column(),
             protocol::debug_text(light));
}

// The only kind marked `LowPressureSodiumLamp`; a query for that marker finds no spot or
// directional light. It has no rotation because it shines the same way in all directions.
void spawn_light(engine::Commands& commands, const LightDef::Point& light) {
  engine::render::PointLight point;
  point.color = linear_color(light.color);
  point.intensity = light.intensity;
  point.range = light.range;
  point.radius = light.radius;
  point.shadows_enabled = light.shadows_enabled;
  commands.spawn(engine::Name{light.name}, WorldLight{}, LowPressureSodiumLamp{}, point,
                 engine::render::VolumetricLight{},
                 engine::Transform::from_translation(to_glm(light.position)));
}

// The rotation turns the beam away from -Z, and both cone angles are handed over as they were
// sent.
void spawn_light(engine::Commands& commands, const LightDef::Spot& light) {
  engine::render::SpotLight spot;
  spot.color = linear_color(light.color);
  spot.intensity = light.intensity;
  spot.range = light.range;
  spot.radius = light.radius;
  spot.inner_angle = light.inner_angle;
  spot.outer_angle = light.outer_angle;
  spot.shadows_enabled = light.shadows_enabled;
  engine::Transform transform = engine::Transform::from_translation(to_glm(light.position));
  transform.rotation = light_rotation(light.rotation, light.name);
  commands.spawn(engine::Name{light.name}, WorldLight{}, spot, engine::render::VolumetricLight{},
                 transform);
}

// Its strength is an illuminance, not an intensity, and it has no range or radius, since its light
// does not weaken with distance.
void spawn_light(engine::Commands& commands, const LightDef::Directional& light) {
  engine::render::DirectionalLight sun;
  sun.color = linear_color(light.color);
  sun.illuminance = light.illuminance;
  sun.shadows_enabled = light.shadows_enabled;
  // The translation stays at its default: only the direction matters for parallel light.
  engine::Transform transform;
  transform.rotation = light_rotation(light.rotation, light.name);
  commands.spawn(engine::Name{light.name}, WorldLight{}, sun, engine::render::VolumetricLight{},
                 transform);
}

}  // namespace

void spawn_world_lights(engine::Commands& commands, const std::vector<LightDef>& lights) {
  for (const LightDef& light : lights) {
    // Printed before the rotation is checked, so the output shows the rotation as received, even
    // when the entity ends up with the identity.
    print_definition(light);
    // The lambda is compiled for each alternative, so a new kind of light needs its own
    // `spawn_light` overload before this builds.
    std::visit([&](const auto& variant) { spawn_light(commands, variant); }, light.value);
  }
}

}  // namespace quarvel::world
