/*
 * Builds collision shapes, checks and scales them, and turns them into the physics engine's own
 * shapes on demand. Simple shapes are stored as given and `defect` reports unusable sizes
 * afterwards, while hulls, meshes and compounds are checked as they are made and give an error
 * text instead. Nothing here changes a shape once it is stored: scaling makes a new collider. The
 * engine shape is built at the first call of `native`, which the bounding box also goes through,
 * and is then kept beside the description.
 */
#include "engine/physics/collider.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <LinearMath/btConvexHullComputer.h>
#include <fmt/format.h>

#include "engine/physics/native_shape.hpp"

namespace engine::physics {

namespace detail {

struct ColliderData {
  ColliderShape shape;
  // Guards `native`, which const methods fill on first use; both are mutable for that reason. A
  // once_flag can be neither copied nor moved, so this struct has to be built in place.
  mutable std::once_flag built;
  mutable NativeShape native;
};

}  // namespace detail

namespace {

bool is_finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool within_reach(glm::vec3 v) {
  // Each axis is held to the limit on its own, so the allowed region is a cube, its faces
  // included.
  return is_finite(v) && std::abs(v.x) <= kMaxColliderExtent &&
         std::abs(v.y) <= kMaxColliderExtent && std::abs(v.z) <= kMaxColliderExtent;
}

// Smallest scale factor a collider may be stretched by; below it shapes collapse.
constexpr float kMinScale = 1e-4f;

// A size: finite, not negative, not past the limit.
std::optional<std::string> size_defect(std::string_view what, float value) {
  // Zero passes, which a capsule without a straight part needs: a low enough crouch gives half
  // height 0. NaN and infinity fail.
  if (std::isfinite(value) && value >= 0.0f && value <= kMaxColliderExtent) return std::nullopt;
  return fmt::format("{} {} is not a usable size", what, value);
}

// `points` each multiplied by `factors`, or why one ends out of reach.
std::expected<std::vector<glm::vec3>, std::string> stretched(std::vector<glm::vec3> points,
                                                             glm::vec3 factors) {
  // `points` is the function's own copy, so scaling in place leaves the source collider as it was.
  for (glm::vec3& point : points) {
    point *= factors;
    if (!within_reach(point))
      return std::unexpected(
          fmt::format("scaled point ({}, {}, {}) is out of reach", point.x, point.y, point.z));
  }
  return points;
}

std::optional<std::string> first_defect(std::initializer_list<std::optional<std::string>> checks) {
  for (const auto& check : checks) {
    if (check) return check;
  }
  return std::nullopt;
}

}  // namespace

Collider::Collider(ColliderShape shape)
    : data_(std::make_shared<detail::ColliderData>(std::move(shape))) {}

Collider Collider::half_space(glm::vec3 outward_normal) {
  return Collider(shape::HalfSpace{outward_normal});
}
Collider Collider::cuboid(glm::vec3 half_extents) {
  return Collider(shape::Cuboid{half_extents});
}
Collider Collider::sphere(float radius) {
  return Collider(shape::Sphere{radius});
}
// `half_height` covers only the straight part, without the round ends: radius 0.4 and half height
// 0.5 stand 1.8 high.
Collider Collider::capsule(float radius, float half_height) {
  return Collider(shape::Capsule{radius, half_height});
}
Collider Collider::cylinder(float radius, float half_height) {
  return Collider(shape::Cylinder{radius, half_height});
}

std::expected<Collider, std::string> Collider::convex_hull(std::span<const glm::vec3> points) {
  for (glm::vec3 point : points) {
    if (!within_reach(point)) {
      return std::unexpected(
          fmt::format("hull point ({}, {}, {}) is out of reach", point.x, point.y, point.z));
    }
  }
  btConvexHullComputer hull;
  // An empty span has no first point to take the address of; the hull then stays without vertices
  // and is refused below.
  if (!points.empty()) {
    // The points are read as raw floats, one `glm::vec3` apart; the two zeros leave the hull
    // unshrunk.
    hull.compute(&points[0].x, static_cast<int>(sizeof(glm::vec3)), static_cast<int>(points.size()),
                 0.0f, 0.0f);
  }
  // Fewer corners than a triangle means the points lie on one line or one spot.
  if (hull.vertices.size() < 3) {
    return std::unexpected(
        fmt::format("{} points span no area, so they have no convex hull", points.size()));
  }
  shape::ConvexHull result;
  // Only the hull's corners are stored, so points inside it are dropped. Points in one plane pass
  // if they have three corners or more.
  result.points.reserve(static_cast<size_t>(hull.vertices.size()));
  for (int i = 0; i < hull.vertices.size(); ++i)
    result.points.push_back(detail::to_glm(hull.vertices[i]));
  return Collider(std::move(result));
}

std::expected<Collider, std::string> Collider::trimesh(
    std::vector<glm::vec3> vertices, std::vector<std::array<std::uint32_t, 3>> triangles) {
  for (glm::vec3 vertex : vertices) {
    if (!within_reach(vertex)) {
      return std::unexpected(
          fmt::format("mesh vertex ({}, {}, {}) is out of reach", vertex.x, vertex.y, vertex.z));
    }
  }
  std::vector<std::array<std::uint32_t, 3>> kept;
  kept.reserve(triangles.size());
  for (const auto& triangle : triangles) {
    // Indices are checked before the vertices are read through them; one bad index refuses the
    // whole mesh.
    for (std::uint32_t index : triangle) {
      if (index >= vertices.size()) {
        return std::unexpected(
            fmt::format("triangle index {} is outside the {} vertices", index, vertices.size()));
      }
    }
    glm::vec3 a = vertices[triangle[0]], b = vertices[triangle[1]], c = vertices[triangle[2]];
    glm::vec3 normal = glm::cross(b - a, c - a);
    // The cross product is zero when corners coincide or lie on a line, as with indices (0, 0, 1).
    // Such triangles are left out without an error, and the vertices all stay, so the kept indices
    // remain valid.
    if (glm::dot(normal, normal) > 0.0f) kept.push_back(triangle);
  }
  if (kept.empty()) {
    return std::unexpected(
        fmt::format("mesh of {} triangles has none with an area", triangles.size()));
  }
  return Collider(shape::TriMesh{std::move(vertices), std::move(kept)});
}

std::expected<Collider, std::string> Collider::compound(std::vector<ColliderPart> parts) {
  if (parts.empty()) return std::unexpected(std::string("compound has no parts"));
  for (const auto& part : parts) {
    // A rotation shorter than about 0.001 is refused, since normalizing it below would divide by
    // almost nothing.
    glm::quat q = part.rotation;
    if (!within_reach(part.position) || !std::isfinite(q.w) || !is_finite({q.x, q.y, q.z}) ||
        glm::dot(q, q) < 1e-6f) {
      return std::unexpected(std::string("compound part has an unusable placement"));
    }
    // Simple shapes are not checked when made, so a bad size inside a part is caught here.
    if (auto defect = part.collider.defect()) return std::unexpected(*defect);
  }
  for (auto& part : parts) part.rotation = glm::normalize(part.rotation);
  return Collider(shape::Compound{std::move(parts)});
}

std::expected<Collider, std::string> Collider::scaled(glm::vec3 factors) const {
  // The sign of a factor is dropped: (-2, 1, 1) scales just like (2, 1, 1). A factor of zero falls
  // below the minimum and is refused.
  factors = glm::abs(factors);
  if (!is_finite(factors) || factors.x < kMinScale || factors.y < kMinScale ||
      factors.z < kMinScale) {
    return std::unexpected(
        fmt::format("scale ({}, {}, {}) is not usable", factors.x, factors.y, factors.z));
  }
  // Returning this same collider avoids making new data and building the engine shape again.
  if (factors == glm::vec3(1.0f)) return *this;
  struct Visitor {
    glm::vec3 f;
    std::expected<Collider, std::string> operator()(const shape::HalfSpace& s) const {
      // Normals take the inverse scale.
      return Collider(shape::HalfSpace{glm::normalize(s.normal / f)});
    }
    std::expected<Collider, std::string> operator()(const shape::Cuboid& s) const {
      // Simple shapes are scaled without a size check; `defect` on the result tells whether they
      // grew past the limit.
      return Collider(shape::Cuboid{s.half_extents * f});
    }
    std::expected<Collider, std::string> operator()(const shape::Sphere& s) const {
      // A sphere has to stay round, so the largest factor counts: radius 1 under (1, 2, 3) becomes
      // 3.
      return Collider(shape::Sphere{s.radius * std::max({f.x, f.y, f.z})});
    }
    std::expected<Collider, std::string> operator()(const shape::Capsule& s) const {
      // Height stretches only the straight part: radius 0.4 and half height 0.5 under (1, 2, 1) go
      // from 1.8 to 2.8 high, not 3.6.
      return Collider(shape::Capsule{s.radius * std::max(f.x, f.z), s.half_height * f.y});
    }
    std::expected<Collider, std::string> operator()(const shape::Cylinder& s) const {
      return Collider(shape::Cylinder{s.radius * std::max(f.x, f.z), s.half_height * f.y});
    }
    std::expected<Collider, std::string> operator()(const shape::ConvexHull& s) const {
      // A linear map keeps a hull's corners its corners.
      auto points = stretched(s.points, f);
      if (!points) return std::unexpected(points.error());
      return Collider(shape::ConvexHull{std::move(*points)});
    }
    std::expected<Collider, std::string> operator()(const shape::TriMesh& s) const {
      auto vertices = stretched(s.vertices, f);
      if (!vertices) return std::unexpected(vertices.error());
      // Scaling moves vertices without renumbering them, so the triangles carry over.
      return Collider(shape::TriMesh{std::move(*vertices), s.triangles});
    }
    std::expected<Collider, std::string> operator()(const shape::Compound& s) const {
      std::vector<ColliderPart> parts;
      parts.reserve(s.parts.size());
      for (const ColliderPart& part : s.parts) {
        auto collider = part.collider.scaled(f);
        if (!collider) return std::unexpected(collider.error());
        parts.push_back({part.position * f, part.rotation, std::move(*collider)});
      }
      // Going through `compound` checks the scaled positions and sizes again, so a part that ends
      // out of reach gives an error.
      return compound(std::move(parts));
    }
  };
  return std::visit(Visitor{factors}, data_->shape);
}

const ColliderShape& Collider::shape() const {
  return data_->shape;
}

std::optional<std::string> Collider::defect() const {
  struct Visitor {
    std::optional<std::string> operator()(const shape::HalfSpace& s) const {
      // The squared length must exceed 1e-12, a length of about 1e-6; the normal need not be of
      // unit length.
      if (is_finite(s.normal) && glm::dot(s.normal, s.normal) > 1e-12f) return std::nullopt;
      return std::string("half-space normal has no direction");
    }
    std::optional<std::string> operator()(const shape::Cuboid& s) const {
      return first_defect({size_defect("half extent", s.half_extents.x),
                           size_defect("half extent", s.half_extents.y),
                           size_defect("half extent", s.half_extents.z)});
    }
    std::optional<std::string> operator()(const shape::Sphere& s) const {
      return size_defect("radius", s.radius);
    }
    std::optional<std::string> operator()(const shape::Capsule& s) const {
      return first_defect(
          {size_defect("radius", s.radius), size_defect("half height", s.half_height)});
    }
    std::optional<std::string> operator()(const shape::Cylinder& s) const {
      return first_defect(
          {size_defect("radius", s.radius), size_defect("half height", s.half_height)});
    }
    // Checked when they were made.
    std::optional<std::string> operator()(const shape::ConvexHull&) const { return std::nullopt; }
    std::optional<std::string> operator()(const shape::TriMesh&) const { return std::nullopt; }
    std::optional<std::string> operator()(const shape::Compound&) const { return std::nullopt; }
  };
  return std::visit(Visitor{}, data_->shape);
}

const detail::NativeShape& Collider::native() const {
  // Threads that ask at the same time wait for one build. If the build throws, the flag stays
  // unset and the next call tries again.
  std::call_once(data_->built, [&] { data_->native = detail::build_native_shape(data_->shape); });
  return data_->native;
}

namespace {

// The engine's own boxes are padded for its broadphase; this one is tight: convex shapes are
// measured by their furthest points along each axis.
void grow_aabb(const btCollisionShape& shape, const btTransform& transform, btVector3& min,
               btVector3& max) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      // Child transforms are relative to their parent, so they are multiplied on the way down, and
      // nested compounds all grow the same box.
      grow_aabb(*compound.getChildShape(i), transform * compound.getChildTransform(i), min, max);
    }
    return;
  }
  if (!shape.isConvex()) {
    btVector3 shape_min, shape_max;
    // Shapes that are not convex, such as triangle meshes, use the engine's own box.
    shape.getAabb(transform, shape_min, shape_max);
    min.setMin(shape_min);
    max.setMax(shape_max);
    return;
  }
  const auto& convex = static_cast<const btConvexShape&>(shape);
  for (int axis = 0; axis < 3; ++axis) {
    btVector3 direction(0, 0, 0);
    direction[axis] = 1;
    // A vector times the basis applies the inverse rotation, bringing the world axis into the
    // shape's space. For a box with half extents (1, 2, 3) turned 90 degrees about z, world x
    // becomes local y up to sign, so the box reaches 2 along x.
    btVector3 local = direction * transform.getBasis();
    max[axis] = std::max(max[axis], (transform * convex.localGetSupportingVertex(local))[axis]);
    min[axis] = std::min(min[axis], (transform * convex.localGetSupportingVertex(-local))[axis]);
  }
}

}  // namespace

Aabb Collider::aabb(glm::vec3 position, glm::quat rotation) const {
  // The box starts inside out, so the first shape measured sets both ends. A compound has at least
  // one part, so something is always measured.
  btVector3 min(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  btVector3 max = -min;
  grow_aabb(*native().shape, detail::to_bt(position, rotation), min, max);
  return {detail::to_glm(min), detail::to_glm(max)};
}

}  // namespace engine::physics
