/*
 * Answers ray casts, shape casts and contact queries against the bodies of the engine world. Both
 * casts reduce their direction to a unit vector and a length, so a hit's fraction of the path
 * times that length is its distance. The engine proposes objects, `accepts` drops those the filter
 * refuses, and callbacks gather what is left into results that name entities. No state is kept
 * between calls.
 */
#include "engine/physics/spatial_query.hpp"

#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "engine/physics/physics_world_impl.hpp"

namespace engine::physics {

namespace {

// Contacts of one body whose normals are closer than this (about 0.8 degrees) are one face.
constexpr float kSameFace = 0.9999f;

// Casts without a usable length reach this far.
constexpr float kMaxCastDistance = 1'000'000.0f;

// Every query here passes through this test. An object without a `Body` is refused before the
// filter is asked, so `body_of` is non-null for whatever is accepted.
bool accepts(const QueryFilter& filter, const btCollisionObject* object) {
  const Body* body = body_of(object);
  return body && filter.accepts(body->entity, body->layers.memberships);
}

// A cast's unit direction and length, or nothing when it goes nowhere.
std::optional<std::pair<glm::vec3, float>> cast_line(glm::vec3 direction, float max_distance) {
  float length = glm::length(direction);
  // The negated comparisons refuse NaN along with zero and negative values. A direction of (0, 3,
  // 4) with a maximum of 10 gives (0, 0.6, 0.8) and 10; an infinite maximum becomes
  // `kMaxCastDistance`, which keeps the path's length finite.
  if (!(length > 0.0f) || !std::isfinite(length) || !(max_distance > 0.0f)) return std::nullopt;
  return std::pair{direction / length, std::min(max_distance, kMaxCastDistance)};
}

// Whether `point` lies inside `shape` placed at `transform`. Surfaces without an inside
// (triangle meshes) contain nothing.
bool contains(const btCollisionShape& shape, const btTransform& transform, const btVector3& point) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      if (contains(*compound.getChildShape(i), transform * compound.getChildTransform(i), point)) {
        return true;
      }
    }
    return false;
  }
  // A plane counts as solid below its surface: with normal (0, 1, 0) and constant 0, a local point
  // at y = -2 gives -2 < 0 and is inside, while one exactly on the surface is not.
  if (shape.getShapeType() == STATIC_PLANE_PROXYTYPE) {
    const auto& plane = static_cast<const btStaticPlaneShape&>(shape);
    return plane.getPlaneNormal().dot(transform.invXform(point)) < plane.getPlaneConstant();
  }
  if (!shape.isConvex()) return false;
  const auto& convex = static_cast<const btConvexShape&>(shape);
  btGjkEpaSolver2::sResults results;
  // Measured to the shape without its rounded skin, which is `margin` thick.
  btScalar distance = btGjkEpaSolver2::SignedDistance(point, 0.0f, &convex, transform, results);
  // A Bullet sphere's margin is its whole radius, which leaves a single point to measure to: with
  // radius 0.5, a point 0.3 from the centre measures 0.3 and is inside.
  return distance < convex.getMargin();
}

// The first body that contains `point`, by the broadphase's candidates.
const Body* body_containing(PhysicsWorld::Impl& physics, const btVector3& point,
                            const QueryFilter& filter) {
  struct Candidates final : btBroadphaseAabbCallback {
    const QueryFilter* filter;
    btVector3 point;
    const Body* found = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
      const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (!accepts(*filter, object)) return true;
      if (!contains(*object->getCollisionShape(), object->getWorldTransform(), point)) return true;
      found = body_of(object);
      return false;
    }
  } candidates;
  candidates.filter = &filter;
  candidates.point = point;
  // A box of zero size yields the bodies whose broadphase box covers the point. Those boxes are
  // looser than the shapes, which is why `contains` still has to decide.
  physics.broadphase.aabbTest(point, point, candidates);
  return candidates.found;
}

// A closest-hit callback of the engine that sees only what the filter accepts.
template <class Callback>
struct Filtered final : Callback {
  Filtered(const btVector3& from, const btVector3& to, const QueryFilter& filter)
      : Callback(from, to), filter(&filter) {}
  // Replaces the engine's group and mask test altogether, so the callback's own filter bits play
  // no part; layers count only through the `QueryFilter`, which is borrowed and must outlive the
  // callback.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return accepts(*filter, static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  const QueryFilter* filter;
};
using RayCallback = Filtered<btCollisionWorld::ClosestRayResultCallback>;
using SweepCallback = Filtered<btCollisionWorld::ClosestConvexResultCallback>;

// Sweeps a convex shape, or each convex part of a compound, keeping the nearest hit.
void sweep(const btCollisionWorld& world, const btCollisionShape& shape, const btTransform& start,
           const btVector3& travel, const QueryFilter& filter, float length,
           std::optional<CastHit>& nearest) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      // Each part travels the same `length`, so the distances of different parts compare directly
      // in `nearest`.
      sweep(world, *compound.getChildShape(i), start * compound.getChildTransform(i), travel,
            filter, length, nearest);
    }
    return;
  }
  if (!shape.isConvex()) return;
  btTransform end = start;
  // Only the origin moves; the copied basis keeps the shape from turning on the way.
  end.setOrigin(start.getOrigin() + travel);
  SweepCallback callback(start.getOrigin(), end.getOrigin(), filter);
  world.convexSweepTest(static_cast<const btConvexShape*>(&shape), start, end, callback);
  const Body* body = body_of(callback.m_hitCollisionObject);
  if (!callback.hasHit() || !body) return;
  // The fraction runs from 0 to 1 along `travel`: 0.25 of a length of 20 is a distance of 5. On a
  // tie the earlier part's hit stays.
  float distance = static_cast<float>(callback.m_closestHitFraction) * length;
  if (nearest && nearest->distance <= distance) return;
  nearest = CastHit{body->entity, distance, detail::to_glm(callback.m_hitPointWorld),
                    detail::to_glm(callback.m_hitNormalWorld.normalized())};
}

}  // namespace

std::optional<CastHit> PhysicsWorld::cast_ray(glm::vec3 origin, glm::vec3 direction,
                                              float max_distance, bool solid,
                                              const QueryFilter& filter) const {
  auto line = cast_line(direction, max_distance);
  if (!line) return std::nullopt;
  auto [unit, length] = *line;
  btVector3 from = detail::to_bt(origin);
  if (solid) {
    if (const Body* inside = body_containing(*impl_, from, filter)) {
      // No surface was crossed, so the normal is zero; callers must not normalize it or take it
      // for a direction.
      return CastHit{inside->entity, 0.0f, origin, glm::vec3(0.0f)};
    }
  }
  btVector3 to = detail::to_bt(origin + unit * length);
  RayCallback callback(from, to, filter);
  impl_->world.rayTest(from, to, callback);
  const Body* body = body_of(callback.m_collisionObject);
  if (!callback.hasHit() || !body) return std::nullopt;
  return CastHit{body->entity, static_cast<float>(callback.m_closestHitFraction) * length,
                 detail::to_glm(callback.m_hitPointWorld),
                 detail::to_glm(callback.m_hitNormalWorld.normalized())};
}

std::optional<CastHit> PhysicsWorld::cast_shape(const Collider& shape, glm::vec3 origin,
                                                glm::quat rotation, glm::vec3 direction,
                                                float max_distance,
                                                const QueryFilter& filter) const {
  auto line = cast_line(direction, max_distance);
  // A defective shape is turned away before its native shape is touched, and reads to the caller
  // as no hit.
  if (!line || shape.defect()) return std::nullopt;
  auto [unit, length] = *line;
  std::optional<CastHit> nearest;
  sweep(impl_->world, *shape.native().shape, detail::to_bt(origin, rotation),
        detail::to_bt(unit * length), filter, length, nearest);
  return nearest;
}

std::vector<ShapeContact> PhysicsWorld::shape_contacts(const Collider& shape, glm::vec3 position,
                                                       glm::quat rotation,
                                                       const QueryFilter& filter,
                                                       float max_gap) const {
  std::vector<ShapeContact> found;
  shape_contacts(shape, position, rotation, filter, max_gap, found);
  return found;
}

void PhysicsWorld::shape_contacts(const Collider& shape, glm::vec3 position, glm::quat rotation,
                                  const QueryFilter& filter, float max_gap,
                                  std::vector<ShapeContact>& found) const {
  struct Contacts final : btCollisionWorld::ContactResultCallback {
    const QueryFilter* filter;
    const btCollisionObject* probe;
    std::vector<ShapeContact>* found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return accepts(*filter, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int,
                             int, const btCollisionObjectWrapper* wrapper1, int, int) override {
      // The engine's normal points from the second object towards the first.
      bool probe_first = wrapper0->getCollisionObject() == probe;
      // The probe may come as either object, so the body is the other one. The normal below is
      // flipped where needed to point from the body towards the probe.
      const Body* body = body_of((probe_first ? wrapper1 : wrapper0)->getCollisionObject());
      if (!body || point.getDistance() > m_closestDistanceThreshold) return 0;
      btVector3 normal = probe_first ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
      btVector3 on_body = probe_first ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
      // Depth is the negated distance: an overlap of 0.03 gives 0.03, while a gap of 0.05 within
      // the threshold gives -0.05.
      ShapeContact contact{body->entity, detail::to_glm(on_body), detail::to_glm(normal),
                           -static_cast<float>(point.getDistance())};
      // The engine reports several points on one face; a face counts once, by its deepest.
      for (auto& kept : *found) {
        if (kept.entity == contact.entity && glm::dot(kept.normal, contact.normal) > kSameFace) {
          // The whole entry is replaced, so point, normal and depth stay together: points 0.01 and
          // 0.03 deep on one face leave the one at 0.03.
          if (contact.depth > kept.depth) kept = contact;
          return 0;
        }
      }
      found->push_back(contact);
      return 0;
    }
  };
  // Cleared before the shape is checked, so a defective shape leaves an empty list and not the
  // previous answer.
  found.clear();
  if (shape.defect()) return;
  // A temporary object that is never added to the world. `addSingleResult` recognises it by
  // address, so `contacts.probe` must point to the same object that `contactTest` is given.
  btCollisionObject probe;
  probe.setCollisionShape(shape.native().shape.get());
  probe.setWorldTransform(detail::to_bt(position, rotation));
  Contacts contacts;
  contacts.filter = &filter;
  contacts.probe = &probe;
  contacts.found = &found;
  contacts.m_closestDistanceThreshold = std::max(max_gap, 0.0f);
  impl_->world.contactTest(&probe, contacts);
}

}  // namespace engine::physics
