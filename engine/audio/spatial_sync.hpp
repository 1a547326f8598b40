#pragma once
// Where sounds are heard from: the listener's frame, and a panned player's gains in it.

#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/spatial.hpp"
#include "engine/ecs/entity.hpp"

namespace engine {
class World;
}

namespace engine::audio {

struct ListenerFrame {
  glm::vec3 position{0.0f};
  glm::quat inverse_rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The listener's place; without one, sounds are heard from the origin facing -z.
ListenerFrame listener_frame(World& world);

// The gains for the panned player on `entity` (which sounds at the listener when it has no
// global transform); nothing for a non-finite position.
std::optional<StereoGains> emitter_gains(const World& world, Entity entity,
                                         const SpatialPanner& panner,
                                         const ListenerFrame& listener);

}  // namespace engine::audio
