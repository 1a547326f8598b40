#pragma once
// Where a fog machine stands, as the fog systems read it.

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/world.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"

namespace client::rendering::fog_machine {

struct MachinePose {
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 position{0.0f};
};

// The machine's place in the world, when `machine` is a fog machine that has one. A machine
// spawned this frame has no world transform until transforms propagate; being a top-level
// world object, its own transform is its place until then.
inline std::optional<MachinePose> machine_pose(const engine::World& world, engine::Entity machine) {
  if (!world.has<FogMachineFog>(machine)) return std::nullopt;
  if (const auto* global = world.get<engine::GlobalTransform>(machine)) {
    const engine::Transform placed = global->to_transform();
    return MachinePose{placed.rotation, placed.translation};
  }
  if (const auto* local = world.get<engine::Transform>(machine))
    return MachinePose{local->rotation, local->translation};
  return std::nullopt;
}

}  // namespace client::rendering::fog_machine
