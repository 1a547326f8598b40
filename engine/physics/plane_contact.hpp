#pragma once
// Convex bodies against a plane, as the physics engine's own algorithm does it, with one test in
// front: a body clearly above the plane (not even the tilted probes the engine adds for a fuller
// contact could reach it) skips the probes, which cost as much again three times over. Hovering
// bodies over the ground plane are most of a large world's pairs. Static and kinematic bodies
// that ask for it skip even that while their broadphase box is clearly above a plane: their pair
// gets no algorithm until they come near.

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

// Gives the dispatcher the algorithm above for every convex shape against a plane, and the
// pair test that skips planes far below the bodies marked below.
void use_plane_contact(btCollisionDispatcher& dispatcher, PlaneContactCreateFunc& convex_plane,
                       PlaneContactCreateFunc& plane_convex);

// Marks `object`, whose shape is set and stays, so its pairs with a plane are skipped while it
// is static or kinematic and clearly above the plane. Keeps its reach in its second user index.
void skip_plane_pairs_while_apart(btCollisionObject& object);

}  // namespace engine::physics
