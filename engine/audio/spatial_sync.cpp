/*
 * Turns the world's listener into a position and inverse rotation, which emitter_gains uses to
 * bring each source into the listener's frame before panning.
 */
#include "engine/audio/spatial_sync.hpp"

#include "engine/audio/components.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"

namespace engine::audio {

ListenerFrame listener_frame(World& world) {
  ListenerFrame frame;
  size_t count = 0;
  for (auto [entity, global] :
       world.query<Entity, const GlobalTransform, With<SpatialListener>>()) {
    // Later listeners are still counted for the warning below.
    if (count++ > 0) continue;
    const Transform transform = global.to_transform();
    frame.position = transform.translation;
    // Rotating by a quaternion that isn't unit length would distort the offset.
    frame.inverse_rotation = glm::inverse(glm::normalize(transform.rotation));
  }
  bool& warned = world.local<bool>();
  if (count > 1 && !warned) {
    log::warn("engine::audio", "{} spatial listeners; sounds are heard from the first", count);
  }
  // Re-arms the warning once at most one listener remains.
  warned = count > 1;
  return frame;
}

std::optional<StereoGains> emitter_gains(const World& world, Entity entity,
                                         const SpatialPanner& panner,
                                         const ListenerFrame& listener) {
  const GlobalTransform* global = world.get<GlobalTransform>(entity);
  const glm::vec3 position = global ? global->translation() : listener.position;
  // With the listener at (1,0,0) facing +x, a source at (5,0,0) becomes (0,0,-4), straight ahead.
  return spatial_gains(panner, listener.inverse_rotation * (position - listener.position));
}

}  // namespace engine::audio
