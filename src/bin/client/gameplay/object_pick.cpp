/*
 * Takes the view ray from the main camera's world matrix and finds the nearest world object whose
 * centre lies close to such a ray.
 */
#include "src/bin/client/gameplay/object_pick.hpp"

#include <glm/geometric.hpp>

#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay {

std::optional<View> main_view(engine::World& world) {
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  if (!camera) return std::nullopt;
  const glm::mat4& m = std::get<0>(*camera).matrix;
  // The matrix columns are the camera's axes and place. It looks along its local -Z, hence the
  // minus, and normalizing removes any scale.
  return View{glm::vec3(m[3]), -glm::normalize(glm::vec3(m[2])), glm::normalize(glm::vec3(m[0]))};
}

std::optional<ObjectPick> pick_object_on_ray(engine::World& world, glm::vec3 origin,
                                             glm::vec3 direction, float max_distance) {
  std::optional<ObjectPick> best;
  for (auto [entity, transform] : world.query<engine::Entity, const engine::GlobalTransform,
                                              engine::With<net::ServerWorldObject>,
                                              engine::With<quarvel::protocol::WorldObjectId>>()) {
    const glm::vec3 centre = transform.translation();
    // How far along the ray the centre lies. From the origin along -Z, a centre at (0.5, 0, -4)
    // gives 4 and is 0.5 off the ray, a hit; at (0.7, 0, -4) it misses.
    const float t = glm::dot(centre - origin, direction);
    // Written so that a NaN fails every test.
    if (!(t >= 0.0f && t <= max_distance)) continue;
    if (!(glm::distance(centre, origin + direction * t) < kPickRadius)) continue;
    if (!best || t < best->distance) best = ObjectPick{entity, t};
  }
  return best;
}

}  // namespace client::gameplay
