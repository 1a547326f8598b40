#pragma once
// The static world as the server describes it: pieces with their shape, material and surface
// kind, lights, and the sky image.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// Also a component of static pieces: it picks collision and footstep sounds and nothing else.
enum class SurfaceMaterial : std::uint32_t { Concrete, Metal, Wood, Tile, Grass, Water, Chainlink };
constexpr std::uint32_t variant_count(SurfaceMaterial) {
  return 7;
}

struct GeometryShape {
  // The first variant has no member initializers: the compiler would otherwise not see it as
  // default-constructible inside the still incomplete enclosing type. Initialise with `{}`.
  struct GroundPlane {
    float height;  // the plane's extent is fixed by the world builder
    bool operator==(const GroundPlane&) const = default;
  };
  struct Box {
    Vec3 half_extents;
    bool operator==(const Box&) const = default;
  };
  struct Cylinder {
    float radius = 0;
    float height = 0;  // full height
    bool operator==(const Cylinder&) const = default;
  };
  std::variant<GroundPlane, Box, Cylinder> value;
  bool operator==(const GeometryShape&) const = default;
};

struct PbrMaterialRef {
  std::optional<std::string> name;  // the texture set to load
  float uv_scale = 1;
  bool operator==(const PbrMaterialRef&) const = default;
};

struct StaticGeometryDef {
  std::string name;
  GeometryShape shape;
  Vec3 position;
  Quat rotation;
  SurfaceMaterial surface_material = SurfaceMaterial::Concrete;
  std::array<float, 3> color{};  // base colour, red, green, blue
  float roughness = 0;
  float metallic = 0;
  std::optional<std::array<float, 4>> emissive;
  std::optional<std::string> texture;  // base-colour texture name
  std::optional<PbrMaterialRef> pbr_material;
  bool operator==(const StaticGeometryDef&) const = default;
};

struct LightDef {
  // The first variant has no member initializers: the compiler would otherwise not see it as
  // default-constructible inside the still incomplete enclosing type. Initialise with `{}`.
  struct Point {
    std::string name;
    Vec3 position;
    std::array<float, 3> color;
    float intensity;
    float radius;
    float range;
    bool shadows_enabled;
    bool operator==(const Point&) const = default;
  };
  struct Spot {
    std::string name;
    Vec3 position;
    Quat rotation;
    std::array<float, 3> color{};
    float intensity = 0;
    float radius = 0;
    float range = 0;
    float inner_angle = 0;
    float outer_angle = 0;
    bool shadows_enabled = false;
    bool operator==(const Spot&) const = default;
  };
  struct Directional {
    std::string name;
    Quat rotation;
    std::array<float, 3> color{};
    float illuminance = 0;
    bool shadows_enabled = false;
    bool operator==(const Directional&) const = default;
  };
  std::variant<Point, Spot, Directional> value;
  bool operator==(const LightDef&) const = default;
};

struct WorldGeometryDef {
  std::vector<StaticGeometryDef> geometry;
  std::vector<LightDef> lights;
  std::optional<std::string> hdri;  // sky image name
  bool operator==(const WorldGeometryDef&) const = default;
};

template <RecordOf<GeometryShape> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<GeometryShape::GroundPlane> S>
auto fields(S& s) {
  return std::tie(s.height);
}
template <RecordOf<GeometryShape::Box> S>
auto fields(S& s) {
  return std::tie(s.half_extents);
}
template <RecordOf<GeometryShape::Cylinder> S>
auto fields(S& s) {
  return std::tie(s.radius, s.height);
}
template <RecordOf<PbrMaterialRef> S>
auto fields(S& s) {
  return std::tie(s.name, s.uv_scale);
}
template <RecordOf<StaticGeometryDef> S>
auto fields(S& s) {
  return std::tie(s.name, s.shape, s.position, s.rotation, s.surface_material, s.color, s.roughness,
                  s.metallic, s.emissive, s.texture, s.pbr_material);
}
template <RecordOf<LightDef> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<LightDef::Point> S>
auto fields(S& s) {
  return std::tie(s.name, s.position, s.color, s.intensity, s.radius, s.range, s.shadows_enabled);
}
template <RecordOf<LightDef::Spot> S>
auto fields(S& s) {
  return std::tie(s.name, s.position, s.rotation, s.color, s.intensity, s.radius, s.range,
                  s.inner_angle, s.outer_angle, s.shadows_enabled);
}
template <RecordOf<LightDef::Directional> S>
auto fields(S& s) {
  return std::tie(s.name, s.rotation, s.color, s.illuminance, s.shadows_enabled);
}
template <RecordOf<WorldGeometryDef> S>
auto fields(S& s) {
  return std::tie(s.geometry, s.lights, s.hdri);
}

}  // namespace quarvel::protocol
