#pragma once
// The physics world's insides, shared by the module's sources: the engine world, one record per
// body, and the pairs in touch.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/components.hpp"
#include "engine/physics/native_shape.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plane_contact.hpp"

namespace engine::physics {

// One entity's body as the physics engine holds it, with what was last exchanged with the
// entity, so changes on either side can be told apart.
struct Body {
  Entity entity;
  RigidBody kind = RigidBody::Static;
  // The entity's collider, and the one the engine body is built from: it stretched by `scale`,
  // the entity's global scale.
  Collider collider;
  Collider scaled;
  glm::vec3 scale{1.0f};
  std::unique_ptr<btRigidBody> native;
  Friction friction;
  Restitution restitution;
  CollisionLayers layers;
  bool events = false;
  float mass = 1.0f;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 linear_velocity{0.0f};
  glm::vec3 angular_velocity{0.0f};
  // The sync pass that last found the entity still a body, and the one that last moved it.
  std::uint64_t seen = 0;
  std::uint64_t moved = 0;
};

// The body behind a collision object of the physics engine, or null for objects of others.
const Body* body_of(const btCollisionObject* object);

// Decides which pairs of bodies the broadphase hands on: layers first, then static and
// kinematic bodies only against each other when one of them wants collision events.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// The bodies by entity index (a look-up without hashing), with the list of dynamic ones, which
// alone are written back after a step.
class BodyTable {
 public:
  Body* find(Entity entity) const {
    if (entity.index >= slots_.size()) return nullptr;
    Body* body = slots_[entity.index].get();
    return body && body->entity == entity ? body : nullptr;
  }
  Body& insert(std::unique_ptr<Body> body) {
    size_t index = body->entity.index;
    if (index >= slots_.size()) slots_.resize(index + 1);
    slots_[index] = std::move(body);
    ++size_;
    kinds_changed();
    return *slots_[index];
  }
  // Takes the body out of the table, for the caller to dispose of.
  std::unique_ptr<Body> take(Entity entity) {
    if (!find(entity)) return nullptr;
    --size_;
    kinds_changed();
    return std::move(slots_[entity.index]);
  }
  size_t size() const { return size_; }
  // Calls `f(Body&)` for every body.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& slot : slots_) {
      if (slot) f(*slot);
    }
  }
  // To be called when a body changes its kind.
  void kinds_changed() { dynamic_stale_ = true; }
  const std::vector<Body*>& dynamic() {
    if (dynamic_stale_) {
      dynamic_.clear();
      for_each([&](Body& body) {
        if (body.kind == RigidBody::Dynamic) dynamic_.push_back(&body);
      });
      dynamic_stale_ = false;
    }
    return dynamic_;
  }

 private:
  std::vector<std::unique_ptr<Body>> slots_;
  size_t size_ = 0;
  std::vector<Body*> dynamic_;
  bool dynamic_stale_ = false;
};

// The engine's world. It works out the velocity of each kinematic body in every step (from
// where the step before left it), which only dynamic bodies feel: with none there, it skips that.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Whether the coming steps work out kinematic velocities.
  bool kinematic_velocities = true;

 protected:
  void saveKinematicState(btScalar step) override;
};

struct EntityPair {
  Entity a;
  Entity b;
  friend bool operator==(EntityPair, EntityPair) = default;
};
struct EntityPairHash {
  size_t operator()(EntityPair pair) const noexcept {
    return std::hash<std::uint64_t>{}(pair.a.bits() * 0x9E3779B97F4A7C15ull ^ pair.b.bits());
  }
};

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  // Creates the engine body of `body` (whose fields are filled) and adds it to the world.
  void add(Body& body);
  // Takes the engine body out of the world and forgets it.
  void remove(Body& body);

  // Declared before the engine world, which holds pointers to all of them.
  PairFilter pair_filter;
  PlaneContactCreateFunc convex_plane{false};
  PlaneContactCreateFunc plane_convex{true};
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

  BodyTable bodies;
  // Entities whose collider was refused, so the warning is given once.
  std::unordered_set<Entity> refused;
  // Entities whose placement could not be taken, so the warning is given once.
  std::unordered_set<Entity> unplaced;
  std::uint64_t sync_pass = 0;
  // Pairs in touch, with the step that last saw them so.
  std::unordered_map<EntityPair, std::uint64_t, EntityPairHash> touching;
  std::uint64_t step = 0;
  Gravity gravity;
  // Collects the outlines of `debug_lines`; made on first use.
  std::unique_ptr<btIDebugDraw> debug_drawer;
};

}  // namespace engine::physics
