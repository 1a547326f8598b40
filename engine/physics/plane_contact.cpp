#include "engine/physics/plane_contact.hpp"

#include <bit>
#include <utility>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexPlaneCollisionAlgorithm.h>

namespace engine::physics {

namespace {

// The engine's multipoint settings: three probes while fewer than three points are held.
constexpr int kPerturbations = 3;
constexpr int kMinimumPoints = 3;

class PlaneContact final : public btConvexPlaneCollisionAlgorithm {
 public:
  PlaneContact(const btCollisionAlgorithmConstructionInfo& info,
               const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
               bool swapped)
      : btConvexPlaneCollisionAlgorithm(nullptr, info, body0, body1, swapped, kPerturbations,
                                        kMinimumPoints),
        swapped_(swapped) {
    // Asked once here: the engine hands its manifolds out only through a growing array.
    btManifoldArray manifolds;
    getAllContactManifolds(manifolds);
    if (manifolds.size() == 1) manifold_ = manifolds[0];
  }

  void processCollision(const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                        btManifoldResult* result) override {
    if (manifold_ &&
        clearly_apart(swapped_ ? body1 : body0, swapped_ ? body0 : body1, *manifold_)) {
      // Every point it held is further apart than the breaking distance now, so the engine
      // would drop them all.
      manifold_->clearManifold();
      return;
    }
    btConvexPlaneCollisionAlgorithm::processCollision(body0, body1, info, result);
  }

 private:
  // Whether the convex shape's deepest point lies further from the plane than a contact is
  // kept at, by more than a probe's tilt (at most its angle times the shape's reach from its
  // origin, about which it tilts) could bring it closer.
  static bool clearly_apart(const btCollisionObjectWrapper* convex_wrap,
                            const btCollisionObjectWrapper* plane_wrap,
                            const btPersistentManifold& manifold) {
    const auto* convex = static_cast<const btConvexShape*>(convex_wrap->getCollisionShape());
    const auto* plane = static_cast<const btStaticPlaneShape*>(plane_wrap->getCollisionShape());
    const btVector3& normal = plane->getPlaneNormal();
    const btTransform convex_in_plane =
        plane_wrap->getWorldTransform().inverse() * convex_wrap->getWorldTransform();
    const btVector3 deepest =
        convex_in_plane(convex->localGetSupportingVertex(convex_in_plane.getBasis().transpose() *
                                                         -normal));
    const btScalar distance = normal.dot(deepest) - plane->getPlaneConstant();
    // As the engine chooses the probes' tilt.
    const btScalar reach = convex->getAngularMotionDisc();
    const btScalar tilt = btMin(gContactBreakingThreshold / reach, btScalar(0.125) * SIMD_PI);
    const btScalar slack = reach * tilt * btScalar(1.01) + btScalar(1e-4);
    return distance > manifold.getContactBreakingThreshold() + slack;
  }

  bool swapped_;
  btPersistentManifold* manifold_ = nullptr;  // the engine's, owned by the base
};

// A broadphase box this large belongs to a plane (the engine gives planes the largest box).
bool spans_world(const btBroadphaseProxy& proxy) {
  return proxy.m_aabbMax.x() >= btScalar(0.5) * btScalar(BT_LARGE_FLOAT);
}

// The reach noted by `skip_plane_pairs_while_apart`, or NaN (never noted: the engine's default
// index is -1, whose bits are a NaN).
btScalar noted_reach(const btCollisionObject& object) {
  return std::bit_cast<float>(object.getUserIndex2());
}

// Whether the pair is a plane and a static or kinematic body whose broadphase box lies so far
// above it that the plane algorithm, made now, would hold no contact point: the body's deepest
// point is at least as far as the box's lowest corner (padded by the breaking threshold when the
// step has just updated it, as it does for every active kinematic body), and the algorithm keeps
// points only within its manifold's breaking threshold (the body's reach times the engine's
// threshold) plus the slack of its probes (`clearly_apart`).
bool clearly_above_plane(const btBroadphasePair& pair) {
  const btBroadphaseProxy* plane_proxy = pair.m_pProxy0;
  const btBroadphaseProxy* body_proxy = pair.m_pProxy1;
  if (!spans_world(*plane_proxy)) std::swap(plane_proxy, body_proxy);
  if (!spans_world(*plane_proxy) || spans_world(*body_proxy)) return false;
  const auto& plane_object = *static_cast<const btCollisionObject*>(plane_proxy->m_clientObject);
  if (plane_object.getCollisionShape()->getShapeType() != STATIC_PLANE_PROXYTYPE) return false;
  const auto& body = *static_cast<const btCollisionObject*>(body_proxy->m_clientObject);
  const btScalar reach = noted_reach(body);
  if (!(reach > 0) || !body.isStaticOrKinematicObject()) return false;
  const auto& plane = *static_cast<const btStaticPlaneShape*>(plane_object.getCollisionShape());
  const btTransform& placed = plane_object.getWorldTransform();
  const btVector3 normal = placed.getBasis() * plane.getPlaneNormal();
  const btScalar constant = plane.getPlaneConstant() + normal.dot(placed.getOrigin());
  const btVector3 centre = (body_proxy->m_aabbMin + body_proxy->m_aabbMax) * btScalar(0.5);
  const btVector3 half = (body_proxy->m_aabbMax - body_proxy->m_aabbMin) * btScalar(0.5);
  const btScalar lowest = normal.dot(centre) - normal.absolute().dot(half) - constant;
  const btScalar kept = reach * gContactBreakingThreshold +
                        gContactBreakingThreshold * btScalar(1.02) + btScalar(2e-4);
  const btScalar padding =
      body.isKinematicObject() && body.isActive() ? gContactBreakingThreshold : btScalar(0);
  return lowest + padding > kept;
}

// A pair that has no algorithm yet and is clearly apart gets none; everything else goes the
// engine's way. Pairs of a plane and a static or kinematic body are never solved, only watched
// for contact, so one made later, when the body comes near, holds what one made early would.
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info) {
  if (!pair.m_algorithm && clearly_above_plane(pair)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

void skip_plane_pairs_while_apart(btCollisionObject& object) {
  object.setUserIndex2(std::bit_cast<int>(object.getCollisionShape()->getAngularMotionDisc()));
}

btCollisionAlgorithm* PlaneContactCreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(PlaneContact));
  return new (memory) PlaneContact(info, body0, body1, m_swapped);
}

void use_plane_contact(btCollisionDispatcher& dispatcher, PlaneContactCreateFunc& convex_plane,
                       PlaneContactCreateFunc& plane_convex) {
  for (int type = 0; type < CONCAVE_SHAPES_START_HERE; ++type) {
    if (!btBroadphaseProxy::isConvex(type)) continue;
    dispatcher.registerCollisionCreateFunc(type, STATIC_PLANE_PROXYTYPE, &convex_plane);
    dispatcher.registerCollisionCreateFunc(STATIC_PLANE_PROXYTYPE, type, &plane_convex);
  }
  dispatcher.setNearCallback(near_callback);
}

}  // namespace engine::physics
