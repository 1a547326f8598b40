#include "engine/physics/plane_contact.hpp"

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

}  // namespace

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
}

}  // namespace engine::physics
