#pragma once
// How the game's physics world is set up: its gravity and the physics parts of static pieces.

#include "engine/ecs/commands.hpp"
#include "engine/physics/components.hpp"

namespace engine {
class App;
}

namespace quarvel::physics {

// World units per second squared, Y up.
inline constexpr float kGravity = 15.24f;

// Sets the game's gravity. Add it after the engine's physics plugin.
struct SourcePhysicsPlugin {
  void build(engine::App& app) const;
};

// The physics components of every static piece of world geometry.
struct SourceStaticPhysicsBundle {
  engine::physics::RigidBody body = engine::physics::RigidBody::Static;
  engine::physics::Friction friction{0.8f, 0.8f, engine::physics::CoefficientCombine::Average};
  engine::physics::Restitution restitution{0.0f, engine::physics::CoefficientCombine::Average};

  // Queues the three components onto `entity`.
  void insert(engine::EntityCommands& entity) const;
};

}  // namespace quarvel::physics
