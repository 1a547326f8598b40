#pragma once
// Collision shapes. A `Collider` is an immutable, shared description: copies are cheap and share
// the physics engine's built shape, so a thousand bodies of one model cost one shape. Shapes
// that need work to build (hulls, meshes, compounds) are checked when they are made and come
// back as error values; primitive sizes are checked by `defect()`, which the physics world asks
// before it makes a body.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::physics {

namespace detail {
struct ColliderData;
struct NativeShape;
}  // namespace detail

// Largest size or coordinate a collider may have; beyond it single-precision contacts fall apart.
inline constexpr float kMaxColliderExtent = 100'000.0f;

// An axis-aligned box in world space.
struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

struct ColliderPart;

namespace shape {
// Everything below the plane through the origin whose outward normal is `normal`.
struct HalfSpace {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
};
struct Cuboid {
  glm::vec3 half_extents{0.5f};
};
struct Sphere {
  float radius = 0.5f;
};
// Along Y: the segment from -half_height to +half_height swept by the radius.
struct Capsule {
  float radius = 0.5f;
  float half_height = 0.5f;
};
// Along Y, from -half_height to +half_height.
struct Cylinder {
  float radius = 0.5f;
  float half_height = 0.5f;
};
// The hull's own corners (the points given that lie on the hull).
struct ConvexHull {
  std::vector<glm::vec3> points;
};
// A static triangle surface; triangles index `vertices`.
struct TriMesh {
  std::vector<glm::vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};
struct Compound {
  std::vector<ColliderPart> parts;
};
}  // namespace shape

using ColliderShape =
    std::variant<shape::HalfSpace, shape::Cuboid, shape::Sphere, shape::Capsule, shape::Cylinder,
                 shape::ConvexHull, shape::TriMesh, shape::Compound>;

class Collider {
 public:
  static Collider half_space(glm::vec3 outward_normal = {0.0f, 1.0f, 0.0f});
  static Collider cuboid(glm::vec3 half_extents);
  static Collider sphere(float radius);
  static Collider capsule(float radius, float half_height);
  static Collider cylinder(float radius, float half_height);
  // Fails when the points are not finite or span no area (fewer than three not on one line).
  static std::expected<Collider, std::string> convex_hull(std::span<const glm::vec3> points);
  // Fails on non-finite or too distant vertices, an index outside the vertex list, or when no
  // triangle with an area is left (triangles without one are dropped).
  static std::expected<Collider, std::string> trimesh(
      std::vector<glm::vec3> vertices, std::vector<std::array<std::uint32_t, 3>> triangles);
  // Fails when there are no parts or a part's placement is not finite.
  static std::expected<Collider, std::string> compound(std::vector<ColliderPart> parts);

  // This collider stretched by `factors` along its own axes (signs dropped), or why it cannot
  // be: a factor that is zero or not finite, or a point pushed out of reach. Exact for boxes,
  // hulls, meshes and half-spaces and for any uniform scale; otherwise a sphere takes the largest
  // factor, a capsule or cylinder the larger of X and Z for its radius, and a compound part
  // turned against the compound is stretched along the compound's axes as if it were not. A
  // scale of 1 gives this collider itself.
  std::expected<Collider, std::string> scaled(glm::vec3 factors) const;

  const ColliderShape& shape() const;
  // Why the physics world cannot use this collider (a size that is negative, not finite or past
  // `kMaxColliderExtent`, in any part), or nothing when it can.
  std::optional<std::string> defect() const;
  // The box the collider fills when placed at `position` turned by `rotation`, as the physics
  // engine sees it.
  Aabb aabb(glm::vec3 position = glm::vec3(0.0f),
            glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) const;
  // Whether both are copies of one collider (and so share one built shape).
  bool same_shape(const Collider& other) const { return data_ == other.data_; }

  // The physics engine's shape, built on first use.
  const detail::NativeShape& native() const;

 private:
  explicit Collider(ColliderShape shape);
  std::shared_ptr<const detail::ColliderData> data_;
};

// One collider of a compound, placed in the compound's space.
struct ColliderPart {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Collider collider;
};

}  // namespace engine::physics
