#include "engine/physics/collision_events.hpp"

#include "engine/physics/body_sync.hpp"
#include "engine/physics/physics_world_impl.hpp"

namespace engine::physics {

namespace {

// A pair starts touching when a contact point comes this close. It stays in touch until the
// engine drops its last contact point, a little further apart, so resting bodies that jitter
// do not start again and again.
constexpr btScalar kTouchDistance = 0.001f;

bool pressed(const btPersistentManifold& manifold) {
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    if (manifold.getContactPoint(i).getDistance() <= kTouchDistance) return true;
  }
  return false;
}

}  // namespace

void send_collision_events(World& world) {
  auto& physics = world.resource_mut<PhysicsWorld>().bypass_change_detection().impl();
  std::uint64_t step = physics.step;
  int manifolds = physics.dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold& manifold = *physics.dispatcher.getManifoldByIndexInternal(i);
    if (manifold.getNumContacts() == 0) continue;
    const Body* a = body_of(manifold.getBody0());
    const Body* b = body_of(manifold.getBody1());
    if (!a || !b || !(a->events || b->events)) continue;
    EntityPair key =
        a->entity < b->entity ? EntityPair{a->entity, b->entity} : EntityPair{b->entity, a->entity};
    if (auto found = physics.touching.find(key); found != physics.touching.end()) {
      found->second = step;
    } else if (pressed(manifold)) {
      physics.touching.emplace(key, step);
      world.write_message(CollisionStarted{key.a, key.b});
    }
  }
  for (auto it = physics.touching.begin(); it != physics.touching.end();) {
    if (it->second == step) {
      ++it;
      continue;
    }
    world.write_message(CollisionEnded{it->first.a, it->first.b});
    it = physics.touching.erase(it);
  }
}

}  // namespace engine::physics
