/*
 * Builds the static world one piece at a time. For each piece the textures are resolved first,
 * because the material's factors depend on which maps were found. The shape then yields mesh,
 * collider and transform together, so that what is drawn and what is collided with agree in size.
 * Meshes and materials go straight into their collections, whose handles the entity needs, while
 * the entity itself goes through the command queue. The lights follow once the pieces are queued.
 */
#include "src/world/world_geometry.hpp"

#include <cstdio>
#include <cstdlib>
#include <source_location>

#include <fmt/format.h>

#include "engine/ecs/name.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/components.hpp"
#include "engine/render/shapes.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/physics/source_physics.hpp"
#include "src/physics/surface_material.hpp"
#include "src/protocol/rotation.hpp"
#include "src/world/markers.hpp"
#include "src/world/world_lights.hpp"

namespace quarvel::world {

namespace {

using engine::physics::Collider;
using engine::render::Mesh;
using engine::render::StandardMaterial;
using protocol::GeometryShape;
using protocol::StaticGeometryDef;

constexpr std::string_view kLog = "quarvel::world";
// Sides of a drawn cylinder. The collider takes only radius and height, so this number changes
// looks and triangle count, not collisions.
constexpr std::uint32_t kCylinderSegments = 32;

glm::vec3 to_glm(protocol::Vec3 v) {
  return {v.x, v.y, v.z};
}

// Combines the piece's own numbers with the maps that were found. A map takes the place of the
// matching number instead of being tinted by it, so a piece without textures shows its plain
// colour, roughness and metallic values.
StandardMaterial piece_material(const StaticGeometryDef& piece, const PieceTextures& textures) {
  StandardMaterial material;
  // The base colour multiplies the texture, so white leaves the image as it is; the piece's sRGB
  // colour shows only when there is no base texture.
  material.base_color =
      textures.base
          ? glm::vec4(1.0f)
          : engine::ui::Color::srgb(piece.color[0], piece.color[1], piece.color[2]).vec4();
  material.base_color_texture = textures.base;
  material.normal_map_texture = textures.normal;
  material.metallic_roughness_texture = textures.metallic_roughness;
  // These factors scale the map's samples. At 1 the map alone decides, whereas a piece roughness
  // of 0.5 would halve every sample.
  bool mapped = textures.metallic_roughness.has_value();
  material.perceptual_roughness = mapped ? 1.0f : piece.roughness;
  material.metallic = mapped ? 1.0f : piece.metallic;
  const auto& e = piece.emissive;
  // No emissive value means no glow. The four components pass as they are, without the sRGB step
  // that the base colour takes.
  material.emissive = e ? glm::vec4((*e)[0], (*e)[1], (*e)[2], (*e)[3]) : glm::vec4(0.0f);
  material.uv_transform = glm::mat3(1.0f);
  // Only the diagonal changes, so UVs are scaled about their origin and not shifted. A scale of 4
  // stretches 0..1 to 0..4, which shows a repeating texture four times along each axis.
  material.uv_transform[0][0] = textures.uv_scale;
  material.uv_transform[1][1] = textures.uv_scale;
  return material;
}

// The built-in meshes always have normals and UVs, so this cannot fail in a sound build.
Mesh with_tangents(Mesh mesh, std::string_view what) {
  // Normal maps are read relative to the tangents. They are generated for every piece, whether or
  // not it has such a map.
  if (!engine::render::generate_tangents(mesh)) {
    engine::log::error(kLog, "Failed to generate tangents for {}", what);
    std::abort();
  }
  return mesh;
}

// The ground material's handle on standard error, where a developer looks while building a map.
void print_ground_material(const engine::render::StandardMaterialHandle& handle,
                           std::source_location at = std::source_location::current()) {
  // The default argument is evaluated where the function is called, so the printed position is the
  // caller's. Doubled braces in the format print as single ones.
  fmt::print(stderr,
             "[{}:{}:{}] &ground_material = Strong(AssetId<StandardMaterial> {{\n    index: {},\n"
             "    generation: {},\n}})\n",
             at.file_name(), at.line(), at.column(), handle.id().index, handle.id().generation);
}

// What depends on the shape alone. `ground` is set by the ground plane's case and later decides
// who gets the `Ground` marker.
struct ShapeParts {
  Mesh mesh;
  Collider collider;
  engine::Transform transform;
  bool ground = false;
};

// Where a box or cylinder stands. One with an unusable rotation stands unrotated: its place and
// size are sound, and a floor or wall left out would let players fall or walk through.
engine::Transform placed(const StaticGeometryDef& piece) {
  // No scale is set here: the size is already in the mesh and the collider, and a scale would
  // apply on top of it.
  engine::Transform transform = engine::Transform::from_translation(to_glm(piece.position));
  transform.rotation = protocol::unit_rotation_or_identity(
      piece.rotation, fmt::format("World piece {:?}", piece.name));
  return transform;
}

ShapeParts shape_parts(const StaticGeometryDef& piece,
                       engine::render::StandardMaterialHandle material) {
  // One overload per shape. A new alternative in the shape variant does not compile until it has
  // an overload here.
  struct Visitor {
    engine::render::StandardMaterialHandle material;
    const StaticGeometryDef& piece;
    // Uses only the height: the piece's position and rotation are ignored, so a height of -2 puts
    // the plane at (0, -2, 0). The drawn square ends at `kGroundSize`, but the half-space collider
    // has no edge.
    ShapeParts operator()(const GeometryShape::GroundPlane& plane) const {
      print_ground_material(material);
      return {with_tangents(engine::render::plane({kGroundSize, kGroundSize}), "ground plane"),
              Collider::half_space(), engine::Transform::from_xyz(0, plane.height, 0), true};
    }
    // The mesh takes full sizes and the collider half sizes: half extents of (1, 2, 3) draw a 2 by
    // 4 by 6 box.
    ShapeParts operator()(const GeometryShape::Box& box) const {
      glm::vec3 half = to_glm(box.half_extents);
      return {with_tangents(engine::render::cuboid(half * 2.0f), "box"), Collider::cuboid(half),
              placed(piece)};
    }
    // Here too the collider wants half the height: a cylinder 3 high passes 3 to the mesh and 1.5
    // to the collider.
    ShapeParts operator()(const GeometryShape::Cylinder& cylinder) const {
      return {with_tangents(
                  engine::render::cylinder(cylinder.radius, cylinder.height, kCylinderSegments),
                  "cylinder"),
              Collider::cylinder(cylinder.radius, cylinder.height / 2.0f), placed(piece)};
    }
  };
  return std::visit(Visitor{material, piece}, piece.shape.value);
}

void spawn_piece(engine::Commands& commands, engine::render::Assets<Mesh>& meshes,
                 engine::render::Assets<StandardMaterial>& materials,
                 const engine::assets::AssetServer& server, const StaticGeometryDef& piece,
                 std::uint16_t anisotropic_filtering) {
  PieceTextures resolved = resolve_textures(piece, server, anisotropic_filtering);
  // Added before the shape is built, because the ground plane's case prints this handle.
  auto material = materials.add(piece_material(piece, resolved));
  ShapeParts parts = shape_parts(piece, material);
  // Mesh and collider are moved out of `parts` here; afterwards only `ground` may still be read.
  auto entity = commands.spawn(
      engine::Name{piece.name}, WorldGeometry{}, physics::SurfaceMaterial{piece.surface_material},
      engine::render::Mesh3d{meshes.add(std::move(parts.mesh))},
      engine::render::MeshMaterial3d{material}, parts.transform, std::move(parts.collider));
  physics::SourceStaticPhysicsBundle{}.insert(entity);
  if (parts.ground) entity.insert(Ground{});
  // Only pieces with a PBR set that was found are listed for later anisotropy changes. A plain
  // texture has no `PbrTextureImages` and keeps its own sampler.
  if (piece.pbr_material && resolved.base) {
    PbrTextureImages set;
    // The base image is present here, so the list holds one to three ids; absent maps are skipped.
    for (const auto* image : {&resolved.base, &resolved.normal, &resolved.metallic_roughness})
      if (*image) set.images.push_back((*image)->id());
    entity.insert(std::move(set));
  }
}

}  // namespace

void spawn_world_geometry(engine::Commands& commands, engine::render::Assets<Mesh>& meshes,
                          engine::render::Assets<StandardMaterial>& materials,
                          const engine::assets::AssetServer& server,
                          const protocol::WorldGeometryDef& world,
                          std::uint16_t anisotropic_filtering) {
  // Pieces are independent of each other: two with the same name give two entities.
  for (const StaticGeometryDef& piece : world.geometry) {
    spawn_piece(commands, meshes, materials, server, piece, anisotropic_filtering);
  }
  spawn_world_lights(commands, world.lights);
}

}  // namespace quarvel::world
