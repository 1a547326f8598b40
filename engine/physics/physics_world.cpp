#include "engine/physics/physics_world.hpp"

#include <algorithm>
#include <mutex>

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "engine/physics/physics_world_impl.hpp"

namespace engine::physics {

namespace {

// Marks the collision objects that carry a `Body` in their user pointer.
constexpr int kBodyTag = 0x51B0D1E5;

// The engine's own rule (a product, capped) for objects that are not ours.
constexpr btScalar kMaxFriction = 10.0f;

btScalar combined_friction(const btCollisionObject* a, const btCollisionObject* b) {
  const Body* body_a = body_of(a);
  const Body* body_b = body_of(b);
  if (!body_a || !body_b) {
    return std::clamp(a->getFriction() * b->getFriction(), -kMaxFriction, kMaxFriction);
  }
  return combine_coefficients(body_a->friction.dynamic_coefficient, body_a->friction.combine,
                              body_b->friction.dynamic_coefficient, body_b->friction.combine);
}

btScalar combined_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  const Body* body_a = body_of(a);
  const Body* body_b = body_of(b);
  if (!body_a || !body_b) return a->getRestitution() * b->getRestitution();
  return combine_coefficients(body_a->restitution.coefficient, body_a->restitution.combine,
                              body_b->restitution.coefficient, body_b->restitution.combine);
}

// The engine asks these global hooks for every new contact point.
void install_combine_rules() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    gCalculateCombinedFrictionCallback = combined_friction;
    gCalculateCombinedRestitutionCallback = combined_restitution;
  });
}

int filter_bits(std::uint32_t bits) {
  return static_cast<int>(bits);
}

}  // namespace

float combine_coefficients(float a, CoefficientCombine rule_a, float b, CoefficientCombine rule_b) {
  switch (std::max(rule_a, rule_b)) {
    case CoefficientCombine::Average:
      return (a + b) * 0.5f;
    case CoefficientCombine::Min:
      return std::min(a, b);
    case CoefficientCombine::Multiply:
      return a * b;
    case CoefficientCombine::Max:
      return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

const Body* body_of(const btCollisionObject* object) {
  if (!object || object->getUserIndex() != kBodyTag) return nullptr;
  return static_cast<const Body*>(object->getUserPointer());
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                         btBroadphaseProxy* proxy1) const {
  if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
      (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0) {
    return false;
  }
  const Body* a = body_of(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
  const Body* b = body_of(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
  if (!a || !b) return true;
  if (a->kind == RigidBody::Dynamic || b->kind == RigidBody::Dynamic) return true;
  if (a->kind == RigidBody::Static && b->kind == RigidBody::Static) return false;
  return a->events || b->events;
}

void DynamicsWorld::saveKinematicState(btScalar step) {
  if (kinematic_velocities) btDiscreteDynamicsWorld::saveKinematicState(step);
}

PhysicsWorld::Impl::Impl() {
  install_combine_rules();
  // Several contact points per step for a convex shape on a plane, not one: a box sliding with
  // a single, new corner point each step brakes far too little.
  use_plane_contact(dispatcher, convex_plane, plane_convex);
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pair_filter);
  // Static bodies' boxes are updated when they are moved, not in every step.
  world.setForceUpdateAllAabbs(false);
  world.setGravity(detail::to_bt(gravity.value));
}

PhysicsWorld::Impl::~Impl() {
  bodies.for_each([&](Body& body) { world.removeRigidBody(body.native.get()); });
}

void PhysicsWorld::Impl::add(Body& body) {
  btCollisionShape* shape = body.scaled.native().shape.get();
  btScalar mass = body.kind == RigidBody::Dynamic ? body.mass : 0.0f;
  btVector3 inertia(0, 0, 0);
  if (body.kind == RigidBody::Dynamic) shape->calculateLocalInertia(mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
  info.m_startWorldTransform = detail::to_bt(body.position, body.rotation);
  info.m_friction = body.friction.dynamic_coefficient;
  info.m_restitution = body.restitution.coefficient;
  body.native = std::make_unique<btRigidBody>(info);
  btRigidBody& native = *body.native;
  native.setUserIndex(kBodyTag);
  native.setUserPointer(&body);
  skip_plane_pairs_while_apart(native);
  if (body.kind == RigidBody::Kinematic) {
    // Kept static as well, as the engine expects of kinematic bodies: the step derives their
    // velocity without taking them into its per-body integration.
    native.setCollisionFlags(native.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    native.setActivationState(DISABLE_DEACTIVATION);
  }
  if (body.kind == RigidBody::Dynamic) {
    native.setLinearVelocity(detail::to_bt(body.linear_velocity));
    native.setAngularVelocity(detail::to_bt(body.angular_velocity));
  }
  world.addRigidBody(&native, filter_bits(body.layers.memberships),
                     filter_bits(body.layers.filters));
}

void PhysicsWorld::Impl::remove(Body& body) {
  if (!body.native) return;
  world.removeRigidBody(body.native.get());
  body.native.reset();
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

size_t PhysicsWorld::body_count() const {
  return impl_->bodies.size();
}

}  // namespace engine::physics
