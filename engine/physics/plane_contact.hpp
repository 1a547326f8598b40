#pragma once
// Convex bodies against a plane, as the physics engine's own algorithm does it, with one test in
// front: a body clearly above the plane (not even the tilted probes the engine adds for a fuller
// contact could reach it) skips the probes, which cost as much again three times over. Hovering
// bodies over the ground plane are most of a large world's pairs.

#include <btBulletCollisionCommon.h>

namespace engine::physics {

// Builds the algorithm for pairs of a convex shape and a plane; `swapped` when the plane comes
// first. Perturbation settings as in `setPlaneConvexMultipointIterations`.
class PlaneContactCreateFunc final : public btCollisionAlgorithmCreateFunc {
 public:
  explicit PlaneContactCreateFunc(bool swapped) { m_swapped = swapped; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override;
};

// Gives the dispatcher the algorithm above for every convex shape against a plane.
void use_plane_contact(btCollisionDispatcher& dispatcher, PlaneContactCreateFunc& convex_plane,
                       PlaneContactCreateFunc& plane_convex);

}  // namespace engine::physics
