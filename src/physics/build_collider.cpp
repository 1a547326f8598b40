/*
 * Visits the shape variant and hands each alternative to code that converts the numbers and asks
 * the engine for a collider. Each path ends in the built collider or in a warning and the fallback
 * cube, so callers have no error to handle. Compounds call `build_collider` again for their
 * children, so one bad child becomes a cube while its siblings keep their shapes.
 */
#include "src/physics/build_collider.hpp"

#include <cmath>
#include <variant>

#include "engine/log/log.hpp"

namespace quarvel::physics {

namespace {

using engine::physics::Collider;
using engine::physics::ColliderPart;

constexpr std::string_view kLog = "quarvel::physics";

glm::vec3 to_glm(protocol::Vec3 v) {
  return {v.x, v.y, v.z};
}
// This `glm::quat` constructor takes w first, while the protocol puts it last.
glm::quat to_glm(protocol::Quat q) {
  return {q.w, q.x, q.y, q.z};
}

Collider fall_back(std::string_view what, std::string_view reason) {
  engine::log::warn(kLog, "Unusable {} collider ({}), using fallback", what, reason);
  return fallback_collider();
}

// A primitive made from server numbers, checked before it goes near the physics engine.
Collider checked(std::string_view what, Collider collider) {
  if (auto defect = collider.defect()) return fall_back(what, *defect);
  return collider;
}

Collider box(const protocol::Aabb& bounds) {
  glm::vec3 min = to_glm(bounds.min), max = to_glm(bounds.max);
  // Testing the centre covers both corners: a NaN or an infinity in either one survives the sum,
  // and opposite infinities give NaN. Finite corners whose sum overflows are refused as well.
  glm::vec3 centre = (min + max) * 0.5f;
  bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
  // NaN compares false, so the comparison alone would let it through. Equal corners pass here and
  // are left to `defect()`.
  if (!finite || glm::any(glm::greaterThan(min, max))) {
    return fall_back("box", fmt::format("min ({}, {}, {}) and max ({}, {}, {}) make no box", min.x,
                                        min.y, min.z, max.x, max.y, max.z));
  }
  // A cuboid takes half extents and sits at its own origin, so the one-part compound moves it.
  // Corners (0, 0, 0) and (2, 4, 6) give halves (1, 2, 3) and a centre at (1, 2, 3).
  Collider inner = Collider::cuboid((max - min) * 0.5f);
  if (auto defect = inner.defect()) return fall_back("box", *defect);
  auto wrapped = Collider::compound({ColliderPart{centre, glm::quat(1, 0, 0, 0), inner}});
  if (!wrapped) return fall_back("box", wrapped.error());
  return *wrapped;
}

Collider hull(const std::vector<protocol::Vec3>& vertices) {
  std::vector<glm::vec3> points;
  points.reserve(vertices.size());
  for (const auto& vertex : vertices) points.push_back(to_glm(vertex));
  auto collider = Collider::convex_hull(points);
  if (!collider) {
    engine::log::warn(kLog, "Failed to create convex hull collider, using fallback");
    return fallback_collider();
  }
  return *collider;
}

Collider mesh(const protocol::TriMeshData& data) {
  std::vector<glm::vec3> vertices;
  vertices.reserve(data.vertices.size());
  // The vertices keep their order, so the indices still point at the same ones.
  for (const auto& vertex : data.vertices) vertices.push_back(to_glm(vertex));
  auto collider = Collider::trimesh(std::move(vertices), data.indices);
  if (!collider) return fall_back("triangle mesh", collider.error());
  return *collider;
}

Collider compound(const std::vector<protocol::CompoundChild>& children) {
  if (children.empty()) {
    engine::log::warn(kLog, "Empty compound collider, using fallback");
    return fallback_collider();
  }
  std::vector<ColliderPart> parts;
  parts.reserve(children.size());
  for (const auto& child : children) {
    // For decoded data this recursion ends within `kMaxColliderDepth` levels.
    parts.push_back(
        ColliderPart{to_glm(child.position), to_glm(child.rotation), build_collider(child.shape)});
  }
  auto collider = Collider::compound(std::move(parts));
  // If the whole is refused, the parts are dropped and a single cube replaces them.
  if (!collider) return fall_back("compound", collider.error());
  return *collider;
}

}  // namespace

Collider fallback_collider() {
  return Collider::cuboid(glm::vec3(0.25f));
}

Collider build_collider(const protocol::ColliderData& data) {
  // `std::visit` needs an overload for every alternative, so a new shape does not compile until it
  // is handled here.
  struct Visitor {
    Collider operator()(const protocol::ColliderData::Aabb& s) const { return box(s.bounds); }
    Collider operator()(const protocol::ColliderData::ConvexHull& s) const {
      return hull(s.vertices);
    }
    Collider operator()(const protocol::ColliderData::TriMesh& s) const { return mesh(s.mesh); }
    Collider operator()(const protocol::ColliderData::Compound& s) const {
      return compound(s.children);
    }
    Collider operator()(const protocol::ColliderData::Capsule& s) const {
      return checked("capsule", Collider::capsule(s.radius, s.half_height));
    }
    // The centre is not used: spheres sit at the object's origin.
    Collider operator()(const protocol::ColliderData::Sphere& s) const {
      return checked("sphere", Collider::sphere(s.radius));
    }
  };
  return std::visit(Visitor{}, data.value);
}

}  // namespace quarvel::physics
