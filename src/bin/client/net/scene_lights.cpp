/*
 * Keeps lights, object visibility and texture filtering in line with GameSettings. Lights below a
 * world object are set up once it has children, and LightsConfigured keeps that from being
 * repeated. Later changes of the settings reach the point, spot and directional lights through a
 * second system, which also catches newly added ones. Two more systems measure from the main
 * camera: one switches the shadows and volumetric light of sodium lamps, the other hides distant
 * world objects.
 */
#include "src/bin/client/net/scene_lights.hpp"

#include <glm/geometric.hpp>

#include "engine/assets/load_state.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/log/log.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_light.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/world/markers.hpp"
#include "src/world/world_textures.hpp"

namespace client::net {
namespace {

using engine::Entity;
using engine::render::DirectionalLight;
using engine::render::PointLight;
using engine::render::SpotLight;
using engine::render::VolumetricLight;

constexpr std::string_view kLog = "client::net";

// Inserts or removes the volumetric marker so the light has it exactly when `wanted`; returns
// +1 for an insert, -1 for a removal, 0 when nothing was to be done.
int set_volumetric(engine::World& world, Entity light, bool wanted) {
  const bool has = world.has<VolumetricLight>(light);
  // Nothing is queued when the light is already as wanted, so calling this every frame costs only
  // the lookup.
  if (wanted == has) return 0;
  if (wanted) {
    world.commands().entity(light).insert(VolumetricLight{});
    return 1;
  }
  world.commands().entity(light).remove<VolumetricLight>();
  return -1;
}

template <class Light>
void set_shadows(engine::World& world, Entity light, bool enabled) {
  // The value is compared through read() and written only when it differs, so a light that is
  // already right is not marked as changed.
  if (auto value = world.get_mut<Light>(light); value && value.read().shadows_enabled != enabled)
    value->shadows_enabled = enabled;
}

// Shadows and volumetric light of one kind of light, for the lights `pick` selects.
template <class Light, class Pick>
void apply_to(engine::World& world, bool shadows, bool volumetric, Pick pick) {
  // The entities are gathered first because the setters reach into the world and must not do so
  // while the query is being walked.
  std::vector<Entity> lights;
  for (auto [entity, changed] : world.query<Entity, Light>())
    if (pick(changed)) lights.push_back(entity);
  for (Entity light : lights) {
    set_shadows<Light>(world, light, shadows);
    set_volumetric(world, light, volumetric);
  }
}

// Returns whether the entity has this kind of light, not whether anything changed;
// configure_scene_lights uses that to stop at the first kind that fits.
template <class Light>
bool configure(engine::World& world, Entity entity, const char* kind, bool shadows,
               bool volumetric) {
  if (!world.has<Light>(entity)) return false;
  set_shadows<Light>(world, entity, shadows);
  engine::log::info(kLog, "Configured {} {}: shadows={}", kind, entity, shadows);
  switch (set_volumetric(world, entity, volumetric)) {
    case 1:
      engine::log::info(kLog, "Added VolumetricLight to {} {}", kind, entity);
      break;
    case -1:
      engine::log::info(kLog, "Removed VolumetricLight from {} {}", kind, entity);
      break;
    default:
      break;
  }
  return true;
}

// Returns null when single() yields no camera, and both culling systems then leave things as they
// are for that run.
const engine::GlobalTransform* single_camera(const engine::World& world) {
  auto found = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  return found ? &std::get<0>(*found) : nullptr;
}

template <class Light>
void cull_lamps(engine::World& world, glm::vec3 camera, float range_squared, bool shadows,
                bool volumetric) {
  std::vector<std::pair<Entity, bool>> lamps;
  for (auto [entity, transform, light] :
       world.query<Entity, const engine::GlobalTransform, Light,
                   engine::With<quarvel::world::LowPressureSodiumLamp>>()) {
    const glm::vec3 offset = transform.translation() - camera;
    // Squared lengths are compared, which saves a square root: an offset of (3, 4, 0) gives 25,
    // just within a range of 5. A lamp exactly at the limit counts as within.
    const bool within = glm::dot(offset, offset) <= range_squared;
    if (light.read().shadows_enabled != (within && shadows))
      light->shadows_enabled = within && shadows;
    lamps.emplace_back(entity, within);
  }
  // Done after the loop, since adding or removing a component would disturb the query. A lamp out
  // of range loses its volumetric light as well as its shadows.
  for (auto [entity, within] : lamps) set_volumetric(world, entity, volumetric && within);
}

}  // namespace

// Volumetric light needs shadows: with the setting on but shadows off the result is false. The
// systems here take their value from this function so that they agree.
bool effective_volumetric(bool volumetric_lighting, bool shadows_enabled) {
  return volumetric_lighting && shadows_enabled;
}

// Despite its name this changes nothing: it appends every descendant, light or not, each parent
// before its children and without `entity` itself. The caller sorts out the lights.
void configure_light_tree(const engine::World& world, Entity entity, std::vector<Entity>& out) {
  const auto* children = world.get<engine::Children>(entity);
  if (!children) return;
  for (Entity child : *children) {
    out.push_back(child);
    configure_light_tree(world, child, out);
  }
}

void configure_scene_lights(engine::World& world) {
  std::vector<Entity> objects;
  for (auto [entity, children] :
       world.query<Entity, const engine::Children, engine::With<ServerWorldObject>,
                   engine::Without<LightsConfigured>>())
    if (!children.empty()) objects.push_back(entity);
  if (objects.empty()) return;
  const GameSettings& settings = world.resource<GameSettings>();
  const bool shadows = settings.shadows_enabled;
  const bool volumetric = effective_volumetric(settings.volumetric_lighting, shadows);
  std::vector<Entity> tree;
  for (Entity object : objects) {
    // Marked whether or not a light is found, or objects without lights would be walked every
    // frame. A light that appears under the object later is left to
    // update_lights_on_settings_change.
    world.commands().entity(object).insert(LightsConfigured{});
    tree.clear();
    configure_light_tree(world, object, tree);
    for (Entity entity : tree) {
      // The || chain is used for its order: it stops at the first kind the entity has, and the
      // final result is not needed.
      configure<PointLight>(world, entity, "PointLight", shadows, volumetric) ||
          configure<SpotLight>(world, entity, "SpotLight", shadows, volumetric) ||
          configure<DirectionalLight>(world, entity, "DirectionalLight", shadows, volumetric);
    }
  }
}

void update_lights_on_settings_change(engine::World& world) {
  const GameSettings& settings = world.resource<GameSettings>();
  const bool shadows = settings.shadows_enabled;
  const bool volumetric = effective_volumetric(settings.volumetric_lighting, shadows);
  const bool changed = world.is_resource_changed<GameSettings>();
  if (changed)
    engine::log::info(kLog, "Graphics settings changed: shadows={}, volumetric={} (effective={})",
                      shadows, settings.volumetric_lighting, volumetric);
  // Without a change only the lights added since the last run, each from the moment it appears.
  const auto pick = [changed](const auto& light) { return changed || light.is_added(); };
  // All three kinds get the same `pick`: after a change of settings it selects every light,
  // otherwise only those just added.
  apply_to<PointLight>(world, shadows, volumetric, pick);
  apply_to<SpotLight>(world, shadows, volumetric, pick);
  apply_to<DirectionalLight>(world, shadows, volumetric, pick);
}

void update_shadow_distance_culling(engine::World& world) {
  const GameSettings& settings = world.resource<GameSettings>();
  // Written as a negation so that NaN is turned away along with zero and negative distances. The
  // lamps then keep the state they have.
  if (!(settings.shadow_distance > 0.0f)) return;
  const engine::GlobalTransform* camera = single_camera(world);
  if (!camera) return;
  const float range_squared = settings.shadow_distance * settings.shadow_distance;
  const bool shadows = settings.shadows_enabled;
  const bool volumetric = effective_volumetric(settings.volumetric_lighting, shadows);
  cull_lamps<PointLight>(world, camera->translation(), range_squared, shadows, volumetric);
  cull_lamps<SpotLight>(world, camera->translation(), range_squared, shadows, volumetric);
}

// Hides world objects farther from the camera than the render distance and shows the rest. It runs
// over every object that has a transform and a visibility, since either the camera or the object
// may have moved.
void update_distance_culling(engine::World& world) {
  const engine::GlobalTransform* camera = single_camera(world);
  if (!camera) return;
  const glm::vec3 eye = camera->translation();
  const float distance = world.resource<GameSettings>().render_distance;
  const float range_squared = distance * distance;
  for (auto [transform, visibility] :
       world.query<const engine::GlobalTransform, engine::render::Visibility,
                   engine::With<ServerWorldObject>>()) {
    const glm::vec3 offset = transform.translation() - eye;
    // set_if_neq marks the visibility as changed only when it flips. An object exactly at the
    // limit stays visible, and an Inherited set at spawning is replaced by one of these two
    // values.
    visibility.set_if_neq(glm::dot(offset, offset) > range_squared
                              ? engine::render::Visibility::Hidden
                              : engine::render::Visibility::Visible);
  }
}

// Applies the anisotropy setting again when the settings change or an image finishes loading; an
// image that arrives after the last change would otherwise go without it.
void update_world_texture_anisotropy(engine::World& world) {
  bool arrived = false;
  for (const auto& ended : world.read_messages<engine::assets::AssetLoadEnded>())
    arrived |=
        ended.state == engine::assets::LoadState::Loaded && ended.id.is<engine::render::Image>();
  if (!arrived && !world.is_resource_changed<GameSettings>()) return;
  quarvel::world::set_world_texture_anisotropy(
      world, world.resource<GameSettings>().anisotropic_filtering);
}

}  // namespace client::net
