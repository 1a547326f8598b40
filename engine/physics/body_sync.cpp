#include "engine/physics/body_sync.hpp"

#include <cmath>
#include <vector>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collision_events.hpp"
#include "engine/physics/physics_world_impl.hpp"
#include "engine/physics/pose.hpp"

namespace engine::physics {

namespace {

constexpr std::string_view kLog = "engine::physics";

// What the entity asks of its body.
struct Wanted {
  RigidBody kind;
  const Collider* collider;
  Friction friction;
  Restitution restitution;
  CollisionLayers layers;
  bool events;
  float mass;
};

// Whether a dynamic body can have this shape: the engine moves only convex shapes and
// compounds of them.
bool can_move(const ColliderShape& shape) {
  if (std::holds_alternative<shape::HalfSpace>(shape) ||
      std::holds_alternative<shape::TriMesh>(shape)) {
    return false;
  }
  if (const auto* compound = std::get_if<shape::Compound>(&shape)) {
    for (const auto& part : compound->parts) {
      if (!can_move(part.collider.shape())) return false;
    }
  }
  return true;
}

// Why the entity's collider, stretched by its scale, cannot make a body.
std::optional<std::string> refusal(const Wanted& wanted,
                                   const std::expected<Collider, std::string>& scaled) {
  if (!scaled) return scaled.error();
  if (auto defect = scaled->defect()) return defect;
  if (wanted.kind == RigidBody::Dynamic && !can_move(wanted.collider->shape())) {
    return std::string("a dynamic body needs a convex collider or a compound of convex ones");
  }
  if (wanted.kind == RigidBody::Dynamic && !(wanted.mass > 0.0f && std::isfinite(wanted.mass))) {
    return fmt::format("mass {} is not positive", wanted.mass);
  }
  return std::nullopt;
}

bool is_finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether the physics engine can take the placement (it has no defence against NaN).
bool usable(const ScaledPose& placed) {
  const glm::quat& q = placed.pose.rotation;
  return is_finite(placed.pose.position) && is_finite(placed.scale) && std::isfinite(q.w) &&
         is_finite({q.x, q.y, q.z}) && glm::dot(q, q) > 1e-6f;
}

// Whether the engine body must be made again to follow the entity.
bool needs_rebuild(const Body& body, const Wanted& wanted, glm::vec3 scale) {
  return body.kind != wanted.kind || !body.collider.same_shape(*wanted.collider) ||
         body.scale != scale || body.layers != wanted.layers || body.events != wanted.events ||
         (wanted.kind == RigidBody::Dynamic && body.mass != wanted.mass);
}

// Ends the touching pairs of `entity`, which is no longer a body.
void end_pairs_of(World& world, PhysicsWorld::Impl& physics, Entity entity) {
  for (auto it = physics.touching.begin(); it != physics.touching.end();) {
    if (it->first.a == entity || it->first.b == entity) {
      world.write_message(CollisionEnded{it->first.a, it->first.b});
      it = physics.touching.erase(it);
    } else {
      ++it;
    }
  }
}

void place(PhysicsWorld::Impl& physics, Body& body, const Pose& pose, std::uint64_t pass) {
  btRigidBody& native = *body.native;
  btTransform transform = detail::to_bt(pose.position, pose.rotation);
  body.position = pose.position;
  body.rotation = pose.rotation;
  body.moved = pass;
  // A kinematic body keeps its previous placement there, so the step derives its velocity. A
  // step that works out velocities has left it there already; one that does not has not.
  if (body.kind == RigidBody::Kinematic) {
    native.setInterpolationWorldTransform(native.getWorldTransform());
    native.setWorldTransform(transform);
    return;
  }
  native.setWorldTransform(transform);
  native.setInterpolationWorldTransform(transform);
  if (body.kind == RigidBody::Dynamic) {
    native.activate(true);
  } else {
    physics.world.updateSingleAabb(&native);
  }
}

// Kinematic velocities are worked out while there are dynamic bodies to feel them. When the
// first comes, the kinematic bodies that stayed put since the last step are given their present
// placement as their previous one too (those moved were given theirs by `place`).
void keep_kinematic_velocities(PhysicsWorld::Impl& physics, std::uint64_t pass) {
  const bool needed = !physics.bodies.dynamic().empty();
  if (needed && !physics.world.kinematic_velocities) {
    physics.bodies.for_each([&](Body& body) {
      if (body.kind == RigidBody::Kinematic && body.moved != pass)
        body.native->setInterpolationWorldTransform(body.native->getWorldTransform());
    });
  }
  physics.world.kinematic_velocities = needed;
}

}  // namespace

void sync_bodies_to_physics(World& world) {
  auto& physics = world.resource_mut<PhysicsWorld>().bypass_change_detection().impl();
  if (const Gravity* gravity = world.get_resource<Gravity>();
      gravity && *gravity != physics.gravity) {
    physics.gravity = *gravity;
    physics.world.setGravity(detail::to_bt(gravity->value));
  }
  std::uint64_t pass = ++physics.sync_pass;
  size_t seen = 0;
  std::vector<Entity> without_velocity;
  for (auto [entity, kind, collider, transform, parent, friction, restitution, layers, events,
             mass, linear, angular] :
       world.query<Entity, const RigidBody, const Collider, const Transform, Opt<const ChildOf>,
                   Opt<const Friction>, Opt<const Restitution>, Opt<const CollisionLayers>,
                   Opt<const CollisionEventsEnabled>, Opt<const Mass>, Opt<const LinearVelocity>,
                   Opt<const AngularVelocity>>()) {
    Wanted wanted{kind,
                  &collider,
                  friction ? *friction : Friction{},
                  restitution ? *restitution : Restitution{},
                  layers ? *layers : CollisionLayers{},
                  events != nullptr,
                  mass ? mass->value : Mass{}.value};
    ScaledPose placed = world_pose(world, parent, transform);
    Body* body = physics.bodies.find(entity);
    if (!usable(placed)) {
      if (physics.unplaced.insert(entity).second) {
        log::warn(kLog, "Entity {} has a placement that is not finite; its body stays where it was",
                  entity);
      }
      if (!body) continue;
      placed = {{body->position, body->rotation}, body->scale};
    } else if (!physics.unplaced.empty()) {
      physics.unplaced.erase(entity);
    }
    const Pose& pose = placed.pose;

    if (!body || needs_rebuild(*body, wanted, placed.scale)) {
      const auto scaled = collider.scaled(placed.scale);
      if (auto reason = refusal(wanted, scaled)) {
        if (physics.refused.insert(entity).second) {
          log::warn(kLog, "Entity {} gets no physics body: {}", entity, *reason);
        }
        continue;  // not seen: a body it had is removed below
      }
      physics.refused.erase(entity);
      if (body) {
        physics.remove(*body);
      } else {
        body = &physics.bodies.insert(std::make_unique<Body>(
            Body{.entity = entity, .collider = collider, .scaled = *scaled}));
      }
      if (body->kind != wanted.kind) physics.bodies.kinds_changed();
      body->kind = wanted.kind;
      body->collider = collider;
      body->scaled = *scaled;
      body->scale = placed.scale;
      body->layers = wanted.layers;
      body->events = wanted.events;
      body->mass = wanted.mass;
      body->position = pose.position;
      body->rotation = pose.rotation;
      if (linear) body->linear_velocity = linear->value;
      if (angular) body->angular_velocity = angular->value;
      body->friction = wanted.friction;
      body->restitution = wanted.restitution;
      physics.add(*body);
      if (kind == RigidBody::Dynamic && (!linear || !angular)) without_velocity.push_back(entity);
    } else if (pose != Pose{body->position, body->rotation}) {
      place(physics, *body, pose, pass);
    }
    body->seen = pass;
    ++seen;
    // The contact hooks read these live; contact points keep what they were made with.
    if (wanted.friction != body->friction || wanted.restitution != body->restitution) {
      body->friction = wanted.friction;
      body->restitution = wanted.restitution;
      body->native->setFriction(wanted.friction.dynamic_coefficient);
      body->native->setRestitution(wanted.restitution.coefficient);
    }
    if (kind == RigidBody::Dynamic) {
      if (linear && linear->value != body->linear_velocity) {
        body->linear_velocity = linear->value;
        body->native->setLinearVelocity(detail::to_bt(linear->value));
        body->native->activate(true);
      }
      if (angular && angular->value != body->angular_velocity) {
        body->angular_velocity = angular->value;
        body->native->setAngularVelocity(detail::to_bt(angular->value));
        body->native->activate(true);
      }
    }
  }

  if (seen != physics.bodies.size()) {
    std::vector<Entity> gone;
    physics.bodies.for_each([&](const Body& body) {
      if (body.seen != pass) gone.push_back(body.entity);
    });
    for (Entity entity : gone) {
      end_pairs_of(world, physics, entity);
      physics.remove(*physics.bodies.take(entity));
    }
  }
  keep_kinematic_velocities(physics, pass);
  // Warned-about entities that are gone need no remembering.
  std::erase_if(physics.refused, [&](Entity entity) { return !world.is_alive(entity); });
  std::erase_if(physics.unplaced, [&](Entity entity) { return !world.is_alive(entity); });
  for (Entity entity : without_velocity) {
    if (!world.has<LinearVelocity>(entity)) world.insert(entity, LinearVelocity{});
    if (!world.has<AngularVelocity>(entity)) world.insert(entity, AngularVelocity{});
  }
}

void step_physics(World& world) {
  float delta = world.resource<Time>().delta_seconds();
  auto& physics = world.resource_mut<PhysicsWorld>().bypass_change_detection().impl();
  // One step of exactly the fixed delta (no sub-steps of the engine's own).
  physics.world.stepSimulation(delta, 0);
  ++physics.step;
}

void sync_physics_to_bodies(World& world) {
  auto& physics = world.resource_mut<PhysicsWorld>().bypass_change_detection().impl();
  for (Body* body : physics.bodies.dynamic()) {
    if (!body->native->isActive()) continue;
    Entity entity = body->entity;
    const btRigidBody& native = *body->native;
    Pose pose{detail::to_glm(native.getWorldTransform().getOrigin()),
              detail::to_glm(native.getWorldTransform().getRotation())};
    if (pose != Pose{body->position, body->rotation}) {
      body->position = pose.position;
      body->rotation = pose.rotation;
      set_world_pose(world, entity, pose);
    }
    body->linear_velocity = detail::to_glm(native.getLinearVelocity());
    body->angular_velocity = detail::to_glm(native.getAngularVelocity());
    if (auto linear = world.get_mut<LinearVelocity>(entity)) {
      linear.set_if_neq(LinearVelocity{body->linear_velocity});
    }
    if (auto angular = world.get_mut<AngularVelocity>(entity)) {
      angular.set_if_neq(AngularVelocity{body->angular_velocity});
    }
  }
}

}  // namespace engine::physics
