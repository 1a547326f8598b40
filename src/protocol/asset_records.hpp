#pragma once
// The assets that the server offers and the collision shapes of models built from them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "src/protocol/ids.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// An axis-aligned box in the model's local space.
struct Aabb {
  Vec3 min;
  Vec3 max;
  bool operator==(const Aabb&) const = default;
};

// Indices are positions in `vertices`; nothing checks them before a shape is built.
struct TriMeshData {
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> indices;  // one entry per triangle
  bool operator==(const TriMeshData&) const = default;
};

struct CompoundChild;

// A value type: copying it copies its vertex, index and child lists. `Compound` nests, and the
// decoder refuses nesting deeper than `kMaxColliderDepth`.
struct ColliderData {
  struct Aabb {
    protocol::Aabb bounds;  // a box filling these bounds
    bool operator==(const Aabb&) const = default;
  };
  struct ConvexHull {
    protocol::Aabb aabb;
    std::vector<Vec3> vertices;
    bool operator==(const ConvexHull&) const = default;
  };
  struct TriMesh {
    protocol::Aabb aabb;
    TriMeshData mesh;
    bool operator==(const TriMesh&) const = default;
  };
  struct Compound {
    protocol::Aabb aabb;
    std::vector<CompoundChild> children;
    bool operator==(const Compound&) const;
  };
  struct Capsule {
    protocol::Aabb aabb;
    float radius = 0;
    float half_height = 0;
    bool operator==(const Capsule&) const = default;
  };
  struct Sphere {
    Vec3 center;
    float radius = 0;
    bool operator==(const Sphere&) const = default;
  };
  std::variant<Aabb, ConvexHull, TriMesh, Compound, Capsule, Sphere> value;
  bool operator==(const ColliderData&) const;
};

// One part of a compound collider, placed in the compound's space.
struct CompoundChild {
  ColliderData shape;
  Vec3 position;
  Quat rotation;
  bool operator==(const CompoundChild&) const = default;
};

// Written out rather than defaulted: clang cannot work out whether a defaulted comparison is
// noexcept through the recursion.
inline bool ColliderData::operator==(const ColliderData& other) const {
  return value == other.value;
}
inline bool ColliderData::Compound::operator==(const Compound& other) const {
  return aabb == other.aabb && children == other.children;
}

// How many `ColliderData` levels a message may nest, the outermost collider counting as one.
inline constexpr int kMaxColliderDepth = 32;

struct AssetMetadata {
  AssetId asset_id;
  std::string filename;  // name in the asset cache
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // XXH3-64 of the file's bytes
  std::optional<ColliderData> collider;
  bool operator==(const AssetMetadata&) const = default;
};

template <RecordOf<Aabb> S>
auto fields(S& s) {
  return std::tie(s.min, s.max);
}
template <RecordOf<TriMeshData> S>
auto fields(S& s) {
  return std::tie(s.vertices, s.indices);
}
template <RecordOf<ColliderData::Aabb> S>
auto fields(S& s) {
  return std::tie(s.bounds);
}
template <RecordOf<ColliderData::ConvexHull> S>
auto fields(S& s) {
  return std::tie(s.aabb, s.vertices);
}
template <RecordOf<ColliderData::TriMesh> S>
auto fields(S& s) {
  return std::tie(s.aabb, s.mesh);
}
template <RecordOf<ColliderData::Compound> S>
auto fields(S& s) {
  return std::tie(s.aabb, s.children);
}
template <RecordOf<ColliderData::Capsule> S>
auto fields(S& s) {
  return std::tie(s.aabb, s.radius, s.half_height);
}
template <RecordOf<ColliderData::Sphere> S>
auto fields(S& s) {
  return std::tie(s.center, s.radius);
}
template <RecordOf<CompoundChild> S>
auto fields(S& s) {
  return std::tie(s.shape, s.position, s.rotation);
}
template <RecordOf<AssetMetadata> S>
auto fields(S& s) {
  return std::tie(s.asset_id, s.filename, s.size, s.hash, s.collider);
}

}  // namespace quarvel::protocol
