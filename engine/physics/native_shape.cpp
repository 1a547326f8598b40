/*
 * Turns each kind of collider description into the matching engine shape, picked by visiting the
 * variant; hulls, meshes and compounds go through helpers. The engine shapes of meshes and
 * compounds hold plain pointers to the description's vertex data and to the parts' shapes, so that
 * description must stay alive and unchanged as long as they do.
 */
#include "engine/physics/native_shape.hpp"

#include <LinearMath/btConvexHullComputer.h>

namespace engine::physics::detail {

namespace {

// Hulls collide through a rounded skin of this width; the hull is shrunk by as much first, so
// its faces stay where the points put them.
constexpr float kHullMargin = 0.02f;

NativeShape convex_hull(const shape::ConvexHull& hull) {
  btConvexHullComputer shrunk;
  // The shrink is capped at a quarter of the distance from the hull's centre to its nearest face,
  // so a plate 0.04 thick gets a skin of 0.005, not 0.02. The amount really shrunk comes back and
  // must become the margin. Needs at least one point.
  btScalar skin = shrunk.compute(&hull.points[0].x, static_cast<int>(sizeof(glm::vec3)),
                                 static_cast<int>(hull.points.size()), kHullMargin, 0.25f);
  auto result = std::make_unique<btConvexHullShape>();
  if (skin > 0.0f && shrunk.vertices.size() >= 4) {
    for (int i = 0; i < shrunk.vertices.size(); ++i) result->addPoint(shrunk.vertices[i], false);
    result->setMargin(skin);
  } else {
    // A flat hull cannot shrink; it collides with no skin.
    for (glm::vec3 point : hull.points) result->addPoint(to_bt(point), false);
    result->setMargin(0.0f);
  }
  // The points were added without updating the bounding box, which includes the margin, so it is
  // computed once here, after both are set.
  result->recalcLocalAabb();
  return {nullptr, std::move(result)};
}

NativeShape triangle_mesh(const shape::TriMesh& mesh) {
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(mesh.triangles.size());
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.triangles.data());
  part.m_triangleIndexStride = static_cast<int>(sizeof(mesh.triangles[0]));
  part.m_numVertices = static_cast<int>(mesh.vertices.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.vertices.data());
  part.m_vertexStride = static_cast<int>(sizeof(glm::vec3));
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  auto array = std::make_unique<btTriangleIndexVertexArray>();
  array->addIndexedMesh(part, PHY_INTEGER);
  // The shape keeps a plain pointer to the array, so both are returned together; `NativeShape`
  // declares `shape` last, which destroys it first.
  auto shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
  return {std::move(array), std::move(shape)};
}

NativeShape compound(const shape::Compound& compound) {
  // Nine parts or more get a bounding tree over the children; eight or fewer do without.
  auto result = std::make_unique<btCompoundShape>(compound.parts.size() > 8,
                                                  static_cast<int>(compound.parts.size()));
  for (const auto& part : compound.parts) {
    result->addChildShape(to_bt(part.position, part.rotation), part.collider.native().shape.get());
  }
  return {nullptr, std::move(result)};
}

}  // namespace

NativeShape build_native_shape(const ColliderShape& shape) {
  struct Visitor {
    NativeShape operator()(const shape::HalfSpace& s) const {
      return {nullptr, std::make_unique<btStaticPlaneShape>(to_bt(glm::normalize(s.normal)), 0.0f)};
    }
    NativeShape operator()(const shape::Cuboid& s) const {
      return {nullptr, std::make_unique<btBoxShape>(to_bt(s.half_extents))};
    }
    NativeShape operator()(const shape::Sphere& s) const {
      return {nullptr, std::make_unique<btSphereShape>(s.radius)};
    }
    NativeShape operator()(const shape::Capsule& s) const {
      // The engine wants the distance between the end spheres' centres, without the caps: radius
      // 0.5 and half height 0.5 give 1, for a capsule 2 tall.
      return {nullptr, std::make_unique<btCapsuleShape>(s.radius, 2.0f * s.half_height)};
    }
    NativeShape operator()(const shape::Cylinder& s) const {
      return {nullptr,
              std::make_unique<btCylinderShape>(btVector3(s.radius, s.half_height, s.radius))};
    }
    NativeShape operator()(const shape::ConvexHull& s) const { return convex_hull(s); }
    NativeShape operator()(const shape::TriMesh& s) const { return triangle_mesh(s); }
    NativeShape operator()(const shape::Compound& s) const { return compound(s); }
  };
  return std::visit(Visitor{}, shape);
}

}  // namespace engine::physics::detail
