#pragma once
// Physics for an app: the world resource, gravity, the collision messages, and the step in the
// fixed schedule (after FixedUpdate, where game code moves kinematic bodies).

namespace engine {
class App;
}

namespace engine::physics {

struct PhysicsPlugin {
  void build(App& app) const;
};

}  // namespace engine::physics
