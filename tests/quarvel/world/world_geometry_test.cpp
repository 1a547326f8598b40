/*
 * Spawns small worlds in a headless app and checks what the entities, materials, images, lights
 * and log then hold. The tests build definitions with `piece` or `textured`, hand them to `spawn`,
 * which applies its commands at once, and read the components back. Physics queries need a frame
 * to run after the spawn, and images have to be settled before their pixels or samplers are read.
 * The texture tests share a fixture with a temporary cache folder, while the others make their own
 * app.
 */
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <glm/gtc/constants.hpp>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/components.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/volumetric_light.hpp"
#include "src/physics/surface_material.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/world/markers.hpp"
#include "src/world/world_geometry.hpp"
#include "tests/quarvel/world/world_fixture.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using engine::Entity;
using engine::Transform;
using engine::render::Image;
using engine::render::ImageFormat;
using engine::render::Mesh;
using engine::render::StandardMaterial;
using quarvel::protocol::GeometryShape;
using quarvel::protocol::LightDef;
using quarvel::protocol::StaticGeometryDef;
using quarvel::protocol::SurfaceMaterial;
using quarvel::protocol::WorldGeometryDef;
using quarvel::world::Ground;
using quarvel::world::LowPressureSodiumLamp;
using quarvel::world::WorldGeometry;
namespace shape = engine::physics::shape;

// A piece with a position, turn, surface, colour and factors that tests can recognise, so a value
// that was dropped shows up. The emission, texture and material reference stay at their defaults;
// tests that need them set them afterwards.
StaticGeometryDef piece(std::string name, GeometryShape shape) {
  StaticGeometryDef def;
  def.name = std::move(name);
  def.shape = shape;
  def.position = {3, 4, 5};
  def.rotation = {0, 0.38268343f, 0, 0.92387953f};  // 45 degrees about Y
  def.surface_material = SurfaceMaterial::Water;
  def.color = {0.5f, 0.25f, 1.0f};
  def.roughness = 0.3f;
  def.metallic = 0.6f;
  return def;
}

std::pair<glm::vec3, glm::vec3> bounds_of(const Mesh& mesh) {
  // The limits start inverted, so the first vertex replaces both. A mesh without vertices returns
  // them as they are and fails the comparison in the caller.
  glm::vec3 min(1e9f), max(-1e9f);
  for (glm::vec3 p : mesh.positions) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  return {min, max};
}

// Compares each axis by itself so that a failure names the axis; 1e-4 leaves room for rounding in
// generated meshes.
void expect_vec(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(actual[axis], expected[axis], 1e-4f) << what << " axis " << axis;
  }
}

TEST(WorldGeometry, AnEmptyWorldSpawnsNothingAndSaysNothing) {
  test::WorldApp app;
  // Made after the app, so that lines logged while the plugins are set up do not count against the
  // spawn.
  engine::log::Capture log;
  app.spawn(WorldGeometryDef{});
  // Counts the entities of the whole app, so this also relies on the plugins spawning none of
  // their own.
  EXPECT_EQ(app.world().entity_count(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(WorldGeometry, EachShapeGetsItsMeshColliderPlacementAndStaticBody) {
  struct Case {
    StaticGeometryDef def;
    // Also selects the expected rotation below, since a ground plane is not turned.
    bool ground;
    // Bounds in the mesh's own space, before the transform: the floor's vertices lie at y = 0 and
    // its height is in the translation.
    glm::vec3 mesh_min, mesh_max;
    glm::vec3 translation;
    engine::physics::ColliderShape collider;
  };
  // The rotation that `piece` sets, with w moved to the front for glm.
  const glm::quat turned(0.92387953f, 0, 0.38268343f, 0);
  // The ground takes only its height from the definition: the position (3, 4, 5) and the turn are
  // ignored, it is drawn 100 units wide and collides as an endless half-space. A box is given by
  // half extents, so {1, 0.5, 2} spans -1 to 1 in x. A cylinder is given by radius and full
  // height, so height 3 runs from -1.5 to 1.5 and the collider takes the half, 1.5.
  const std::vector<Case> cases = {
      {piece("Floor", GeometryShape{GeometryShape::GroundPlane{2.5f}}),
       true,
       {-50, 0, -50},
       {50, 0, 50},
       {0, 2.5f, 0},
       shape::HalfSpace{{0, 1, 0}}},
      {piece("Crate", GeometryShape{GeometryShape::Box{{1, 0.5f, 2}}}),
       false,
       {-1, -0.5f, -2},
       {1, 0.5f, 2},
       {3, 4, 5},
       shape::Cuboid{{1, 0.5f, 2}}},
      {piece("Pillar", GeometryShape{GeometryShape::Cylinder{0.5f, 3}}),
       false,
       {-0.5f, -1.5f, -0.5f},
       {0.5f, 1.5f, 0.5f},
       {3, 4, 5},
       shape::Cylinder{0.5f, 1.5f}},
  };
  for (const auto& c : cases) {
    // A new app for each case keeps the single entity found below the one just spawned.
    test::WorldApp app;
    app.spawn(WorldGeometryDef{{c.def}, {}, {}});
    auto entities = app.entities_with<WorldGeometry>();
    ASSERT_EQ(entities.size(), 1u) << c.def.name;
    Entity e = entities[0];
    auto& world = app.world();
    EXPECT_EQ(world.get<engine::Name>(e)->value, c.def.name);
    EXPECT_EQ(world.has<Ground>(e), c.ground) << c.def.name;
    EXPECT_EQ(*world.get<quarvel::physics::SurfaceMaterial>(e), SurfaceMaterial::Water);
    const Mesh& mesh = *app.meshes().get(world.get<engine::render::Mesh3d>(e)->handle);
    auto [min, max] = bounds_of(mesh);
    expect_vec(min, c.mesh_min, c.def.name + " mesh min");
    expect_vec(max, c.mesh_max, c.def.name + " mesh max");
    // Normal mapping needs one tangent per vertex, so the two arrays have to match in length.
    EXPECT_EQ(mesh.tangents.size(), mesh.positions.size()) << c.def.name;
    const Transform& transform = *world.get<Transform>(e);
    expect_vec(transform.translation, c.translation, c.def.name + " translation");
    // This comparison is exact, so a rotation already of unit length has to come through without a
    // change in its last bits.
    EXPECT_EQ(transform.rotation, c.ground ? glm::quat(1, 0, 0, 0) : turned) << c.def.name;
    EXPECT_EQ(transform.scale, glm::vec3(1));
    // Compares the kind of collider, not its size; CollidersMatchTheMeshes probes surfaces with
    // rays.
    EXPECT_EQ(world.get<engine::physics::Collider>(e)->shape().index(), c.collider.index())
        << c.def.name;
    // Static, friction 0.8 averaged, restitution 0, whatever the surface (water here).
    EXPECT_EQ(*world.get<engine::physics::RigidBody>(e), engine::physics::RigidBody::Static);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        *world.get<engine::physics::Friction>(e),
        (engine::physics::Friction{0.8f, 0.8f, engine::physics::CoefficientCombine::Average}));
    EXPECT_EQ(world.get<engine::physics::Restitution>(e)->coefficient, 0.0f);
  }
}

// A piece or light whose rotation from the server is broken still stands, unrotated and
// reported: with a NaN rotation the physics refuses the piece's body (players fall through a
// floor that is drawn), and one not of unit length scales the drawn piece but not its body.
TEST(WorldGeometry, APieceOrLightWithABrokenRotationStandsUnrotatedAndOneOfOtherLengthIsScaled) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    quarvel::protocol::Quat rotation;
    glm::quat placed;
    bool reported;
  };
  // Zero and NaN have no usable direction, so they fall back to no rotation and are reported. The
  // last has length 2 and is halved to the 45 degree turn without a report.
  const Case cases[] = {
      {{0, 0, 0, 0}, glm::quat(1, 0, 0, 0), true},
      {{0, kNan, 0, 1}, glm::quat(1, 0, 0, 0), true},
      {{0, 0.76536686f, 0, 1.84775906f}, glm::quat(0.92387953f, 0, 0.38268343f, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(quarvel::protocol::quat_text(c.rotation));
    test::WorldApp app;
    engine::log::Capture log;
    StaticGeometryDef crate = piece("Crate", GeometryShape{GeometryShape::Box{{1, 1, 1}}});
    crate.rotation = c.rotation;
    LightDef::Spot spot;
    spot.name = "Spot";
    spot.rotation = c.rotation;
    // The same rotation goes to a piece and a light, as both have to handle it.
    app.spawn(WorldGeometryDef{{crate}, {LightDef{spot}}, {}});
    // The physics must have run a frame before its bodies are counted.
    app.update_frames(1);

    auto& world = app.world();
    const Transform& placed = *world.get<Transform>(app.entities_with<WorldGeometry>()[0]);
    const Transform& aimed =
        *world.get<Transform>(app.entities_with<engine::render::SpotLight>()[0]);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(placed.rotation[i], c.placed[i], 1e-6f);
      EXPECT_NEAR(aimed.rotation[i], c.placed[i], 1e-6f);
    }
    // One body for the crate in all three cases, the broken rotations included; the light has
    // none.
    EXPECT_EQ(world.resource<engine::physics::PhysicsWorld>().body_count(), 1u);
    // The count is exact: one line per broken piece, and none for a rotation that was merely
    // scaled.
    EXPECT_EQ(log.count("World piece \"Crate\" has an unusable rotation"), c.reported ? 1u : 0u);
    EXPECT_EQ(log.count("Light \"Spot\" has an unusable rotation"), c.reported ? 1u : 0u);
  }
}

TEST(WorldGeometry, CollidersMatchTheMeshes) {
  test::WorldApp app;
  StaticGeometryDef pillar_def = piece("Pillar", GeometryShape{GeometryShape::Cylinder{0.5f, 3}});
  // Moved from x = 3 to x = -3, since the crate already stands at (3, 4, 5).
  pillar_def.position = {-3, 4, 5};
  app.spawn(WorldGeometryDef{
      {piece("Floor", GeometryShape{GeometryShape::GroundPlane{2.5f}}),
       piece("Crate", GeometryShape{GeometryShape::Box{{1, 0.5f, 2}}}), pillar_def},
      {},
      {}});
  // Until a frame has run, the rays below could not be relied on to meet the new colliders.
  app.update_frames(1);
  const auto& physics = app.world().resource<engine::physics::PhysicsWorld>();
  // Straight down onto the ground away from the others, onto the box top, onto the pillar.
  auto ground = physics.cast_ray({-30, 20, 0}, {0, -1, 0}, 50, false);
  ASSERT_TRUE(ground);
  EXPECT_NEAR(ground->point.y, 2.5f, 1e-4f);
  auto crate = physics.cast_ray({3, 20, 5}, {0, -1, 0}, 50, false);
  ASSERT_TRUE(crate);
  // The crate's centre is at y = 4 and its half height is 0.5. The ray goes through the centre, so
  // the turn about Y makes no difference.
  EXPECT_NEAR(crate->point.y, 4.5f, 1e-4f);
  expect_vec(crate->normal, {0, 1, 0}, "crate top normal");
  // The pillar at (-3, 4, 5), from the side: 0.5 from its axis.
  auto pillar = physics.cast_ray({-3, 5, -10}, {0, 0, 1}, 50, false);
  ASSERT_TRUE(pillar);
  // The axis is at z = 5 and the radius is 0.5, so a ray along z enters at 4.5. Its height of 5
  // lies within the pillar, which reaches from 2.5 to 5.5.
  EXPECT_NEAR(pillar->point.z, 4.5f, 1e-3f);
}

TEST(WorldGeometry, MaterialsTakeThePiecesColoursAndEmission) {
  test::WorldApp app;
  StaticGeometryDef plain = piece("Plain", GeometryShape{GeometryShape::Box{{1, 1, 1}}});
  // Differs from the plain piece only in name and emission, so equal handles further down would
  // mean that pieces share assets.
  StaticGeometryDef glowing = plain;
  glowing.name = "Glowing";
  glowing.emissive = std::array<float, 4>{2, 0.5f, 0, 1};
  app.spawn(WorldGeometryDef{{plain, glowing}, {}, {}});
  const StandardMaterial& a = app.material_of("Plain");
  // sRGB (0.5, 0.25, 1.0) in linear terms.
  EXPECT_NEAR(a.base_color.r, 0.21404f, 1e-4f);
  EXPECT_NEAR(a.base_color.g, 0.05087f, 1e-4f);
  EXPECT_NEAR(a.base_color.b, 1.0f, 1e-6f);
  // The definition's colour has three parts; alpha is filled in as opaque.
  EXPECT_EQ(a.base_color.a, 1.0f);
  EXPECT_FLOAT_EQ(a.perceptual_roughness, 0.3f);
  EXPECT_FLOAT_EQ(a.metallic, 0.6f);
  EXPECT_EQ(a.emissive, glm::vec4(0.0f));
  EXPECT_FALSE(a.base_color_texture);
  EXPECT_EQ(a.uv_transform, glm::mat3(1.0f));
  // Emission passes through as given, without the sRGB conversion that the colour gets, and may
  // exceed 1.
  EXPECT_EQ(app.material_of("Glowing").emissive, glm::vec4(2, 0.5f, 0, 1));
  // Each piece its own material and mesh.
  auto pieces = app.entities_with<WorldGeometry>();
  ASSERT_EQ(pieces.size(), 2u);
  auto& world = app.world();
  EXPECT_NE(world.get<engine::render::MeshMaterial3d>(pieces[0])->handle,
            world.get<engine::render::MeshMaterial3d>(pieces[1])->handle);
  EXPECT_NE(world.get<engine::render::Mesh3d>(pieces[0])->handle,
            world.get<engine::render::Mesh3d>(pieces[1])->handle);
}

// A cache folder with texture files in it, and a file beside it that no name may reach.
class WorldTextures : public ::testing::Test {
 protected:
  // The folders and files have to exist before the app is made with the cache path, which is why
  // `app` is an optional filled last.
  void SetUp() override {
    cache = dirs.path() / "cache";
    std::filesystem::create_directories(cache / "sets");
    // A set is a name plus fixed endings: "brick" stands for these three files.
    write_png(cache / "brick_albedo.png");
    write_png(cache / "brick_normal.png");
    write_png(cache / "brick_metallic_roughness.png");
    // A set with an albedo alone, in a subfolder that a name may reach with a slash.
    write_png(cache / "sets" / "plaster_albedo.png");
    write_png(cache / "sign.png");
    // This and the next file really exist beside the cache, so a test that names them fails if the
    // path is followed, and does not pass just because nothing is there.
    write_png(dirs.path() / "outside_albedo.png");
    write_png(dirs.path() / "outside.png");
    app.emplace(cache);
  }
  static void write_png(const std::filesystem::path& path) {
    // Two by two RGBA pixels in a checker pattern; the 8 passed below is the row length, 2 pixels
    // of 4 bytes.
    const std::uint8_t pixels[] = {200, 100, 50, 255, 10,  20,  30, 255,
                                   10,  20,  30, 255, 200, 100, 50, 255};
    // stb returns 0 when it fails to write. The assertion leaves this helper only, and needs it to
    // return void.
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 4, pixels, 8), 0);
  }
  // An empty `set` gives the piece no material reference at all, while "-" gives it a reference
  // without a name. The two take different paths when spawned.
  StaticGeometryDef textured(std::optional<std::string> set, std::optional<std::string> texture,
                             float uv_scale = 4) {
    StaticGeometryDef def = piece("Wall", GeometryShape{GeometryShape::Box{{1, 1, 1}}});
    if (set)
      def.pbr_material =
          quarvel::protocol::PbrMaterialRef{*set == "-" ? std::nullopt : set, uv_scale};
    def.texture = std::move(texture);
    return def;
  }

  // Declared first and so destroyed last: the folder's owner outlives the app that reads from it.
  test::TempDir dirs;
  std::filesystem::path cache;
  std::optional<test::WorldApp> app;
};

TEST_F(WorldTextures, AFullSetReplacesTheFactorsAndScalesTheUvs) {
  engine::log::Capture log;
  // Names a plain texture as well, to show that a set that is found wins over it. The 8 is the
  // anisotropy expected on the samplers below.
  app->spawn(WorldGeometryDef{{textured("brick", "sign.png")}, {}, {}}, 8);
  // A copy, because frames run before its last use and `material_of` returns a reference into the
  // collection.
  const StandardMaterial m = app->material_of("Wall");
  ASSERT_TRUE(m.base_color_texture && m.normal_map_texture && m.metallic_roughness_texture);
  // Textures are multiplied by these factors, so they become 1 in place of the piece's colour, 0.3
  // and 0.6.
  EXPECT_EQ(m.base_color, glm::vec4(1.0f));
  EXPECT_EQ(m.perceptual_roughness, 1.0f);
  EXPECT_EQ(m.metallic, 1.0f);
  // The scale of 4 is the default of `textured` and lands on both diagonal entries.
  EXPECT_EQ(m.uv_transform[0][0], 4.0f);
  EXPECT_EQ(m.uv_transform[1][1], 4.0f);
  // All three settle before any is looked at: an image arriving later can move the others.
  for (const auto& handle :
       {*m.base_color_texture, *m.normal_map_texture, *m.metallic_roughness_texture}) {
    app->settled(handle);
  }
  const Image* albedo = app->images().get(*m.base_color_texture);
  const Image* normal = app->images().get(*m.normal_map_texture);
  const Image* mr = app->images().get(*m.metallic_roughness_texture);
  ASSERT_TRUE(albedo && normal && mr);
  // Only the albedo holds colour and is decoded from sRGB; normals and the metallic and roughness
  // values are plain numbers that such a conversion would bend.
  EXPECT_EQ(albedo->format, ImageFormat::Rgba8Srgb);
  EXPECT_EQ(normal->format, ImageFormat::Rgba8Unorm);
  EXPECT_EQ(mr->format, ImageFormat::Rgba8Unorm);
  for (const Image* image : {albedo, normal, mr}) {
    // With the UVs scaled by 4, coordinates pass 1 and the image has to repeat.
    EXPECT_EQ(image->sampler.address_u, engine::render::AddressMode::Repeat);
    EXPECT_EQ(image->sampler.address_v, engine::render::AddressMode::Repeat);
    EXPECT_EQ(image->sampler.min_filter, engine::render::FilterMode::Linear);
    EXPECT_EQ(image->sampler.mipmap_filter, engine::render::FilterMode::Linear);
    EXPECT_EQ(image->sampler.anisotropy, 8);
  }
  EXPECT_EQ(app->images().size(), 3u);  // the plain texture is not consulted
  EXPECT_TRUE(log.contains("loading pbr textures for Wall"));
  EXPECT_TRUE(log.contains("loaded pbr textures for Wall"));
}

TEST_F(WorldTextures, AnAlbedoAloneKeepsThePiecesFactors) {
  app->spawn(WorldGeometryDef{{textured("sets/plaster", std::nullopt)}, {}, {}}, 0);
  const StandardMaterial m = app->material_of("Wall");
  ASSERT_TRUE(m.base_color_texture);
  EXPECT_FALSE(m.normal_map_texture || m.metallic_roughness_texture);
  // No metallic and roughness texture was found, so the definition's own values stay in force.
  EXPECT_FLOAT_EQ(m.perceptual_roughness, 0.3f);
  EXPECT_FLOAT_EQ(m.metallic, 0.6f);
  // Anisotropy 0 from a hand-edited settings file is taken as 1.
  const Image* albedo = app->settled(*m.base_color_texture);
  ASSERT_TRUE(albedo);
  EXPECT_EQ(albedo->sampler.anisotropy, 1);
}

TEST_F(WorldTextures, AMissingSetLeavesThePieceUntexturedInItsColour) {
  struct Case {
    const char* name;
    StaticGeometryDef def;
    // The complete list for the case: the number of warnings has to match as well as each text.
    std::vector<std::string> warnings;
  };
  // A set that is not found does not fall back to the plain texture: the first case names
  // sign.png, which exists, and still ends up without an image. A refused set gives two warnings,
  // the refusal and the not found line, and a refused plain texture gives one. Backslashes are
  // refused too, so the result does not depend on which separators the platform honours.
  const std::vector<Case> cases = {
      {"albedo missing",
       textured("marble", "sign.png"),
       {"marble albedo was not found lil bro", "pbr texture for Wall not found"}},
      {"set without a name", textured("-", std::nullopt), {"pbr texture for Wall not found"}},
      {"set leaving the cache",
       textured("../outside", std::nullopt),
       {"Refusing texture set \"../outside\" of Wall: the name leaves the asset cache",
        "pbr texture for Wall not found"}},
      {"absolute set",
       textured((dirs.path() / "outside").string(), std::nullopt),
       {"the name leaves the asset cache", "pbr texture for Wall not found"}},
      {"texture leaving the cache",
       textured(std::nullopt, "../outside.png"),
       {"Refusing texture \"../outside.png\" of Wall: the name leaves the asset cache"}},
      {"texture by backslashes",
       textured(std::nullopt, "..\\outside.png"),
       {"the name leaves the asset cache"}},
      {"absolute texture",
       textured(std::nullopt, (dirs.path() / "outside.png").string()),
       {"the name leaves the asset cache"}},
  };
  for (const auto& c : cases) {
    // A new app and log for each case, so images and warnings from one do not count in the next.
    test::WorldApp fresh(cache);
    engine::log::Capture log;
    fresh.spawn(WorldGeometryDef{{c.def}, {}, {}});
    // Gives an image that was wrongly requested a few frames to turn up before the collection is
    // checked.
    fresh.update_frames(3);
    const StandardMaterial& m = fresh.material_of("Wall");
    EXPECT_FALSE(m.base_color_texture) << c.name;
    EXPECT_NEAR(m.base_color.r, 0.21404f, 1e-4f) << c.name;
    // The scale of 4 is not applied when the set is not used.
    EXPECT_EQ(m.uv_transform, glm::mat3(1.0f)) << c.name;
    EXPECT_EQ(fresh.images().size(), 0u) << c.name;
    size_t warnings = 0;
    // The comparison adds 1 for a warning and 0 for any other line.
    for (const auto& line : log.lines()) warnings += line.level == engine::log::Level::Warn;
    EXPECT_EQ(warnings, c.warnings.size()) << c.name;
    for (const auto& text : c.warnings) EXPECT_TRUE(log.contains(text)) << c.name << ": " << text;
  }
}

TEST_F(WorldTextures, APlainTextureComesFromTheCache) {
  app->spawn(WorldGeometryDef{{textured(std::nullopt, "sign.png")}, {}, {}});
  const StandardMaterial m = app->material_of("Wall");
  ASSERT_TRUE(m.base_color_texture);
  EXPECT_EQ(m.base_color, glm::vec4(1.0f));
  // The UV scale belongs to the material reference, so a plain texture is laid on unscaled.
  EXPECT_EQ(m.uv_transform, glm::mat3(1.0f));
  const Image* sign = app->settled(*m.base_color_texture);
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->width, 2u);
}

TEST(WorldLights, EachDefinitionBecomesOneLightAfterTheGeometry) {
  test::WorldApp app;
  LightDef::Point bulb{"Bulb", {1, 2, 3}, {1, 0.5f, 0}, 100000, 0.2f, 15, true};
  LightDef::Spot spot;
  // Fields not set here, such as the shadow flag, keep their defaults; the flag is expected to be
  // off below.
  spot.name = "Spot";
  spot.position = {0, 5, 0};
  // 90 degrees about X, with w last.
  spot.rotation = {0.70710678f, 0, 0, 0.70710678f};
  spot.color = {0, 0, 1};
  spot.intensity = 500;
  spot.radius = 0.1f;
  spot.range = 9;
  spot.inner_angle = 0.2f;
  spot.outer_angle = 0.5f;
  LightDef::Directional sun;
  sun.name = "Sun";
  sun.rotation = {0, 0, 0.38268343f, 0.92387953f};
  sun.color = {1, 1, 1};
  sun.illuminance = 3000;
  WorldGeometryDef def{{piece("Crate", GeometryShape{GeometryShape::Box{{1, 1, 1}}})},
                       {LightDef{bulb}, LightDef{spot}, LightDef{sun}},
                       {}};
  app.spawn(def);
  auto& world = app.world();
  // All three kinds carry this component, so one query collects them. The checks below index the
  // result in the order of the definitions.
  auto lights = app.entities_with<engine::render::VolumetricLight>();
  ASSERT_EQ(lights.size(), 3u);
  Entity crate = app.entities_with<WorldGeometry>()[0];
  for (Entity light : lights) {
    EXPECT_GT(light.index, crate.index);  // queued after the geometry
    EXPECT_FALSE(world.has<WorldGeometry>(light));
    EXPECT_FALSE(world.has<engine::physics::Collider>(light));
    EXPECT_TRUE(world.has<quarvel::world::WorldLight>(light));  // leaves with the game
  }
  // Comparing whole lists also shows that neither the spot nor the sun has the marker.
  EXPECT_EQ(app.entities_with<LowPressureSodiumLamp>(), std::vector<Entity>{lights[0]});

  const auto& point = *world.get<engine::render::PointLight>(lights[0]);
  EXPECT_EQ(world.get<engine::Name>(lights[0])->value, "Bulb");
  EXPECT_EQ(point.intensity, 100000.0f);
  EXPECT_EQ(point.range, 15.0f);
  EXPECT_EQ(point.radius, 0.2f);
  EXPECT_TRUE(point.shadows_enabled);
  EXPECT_NEAR(point.color.g, 0.21404f, 1e-4f);  // sRGB 0.5
  EXPECT_EQ(world.get<Transform>(lights[0])->translation, glm::vec3(1, 2, 3));
  // A point light's definition has no rotation, so the transform keeps the identity.
  EXPECT_EQ(world.get<Transform>(lights[0])->rotation, glm::quat(1, 0, 0, 0));

  const auto& cone = *world.get<engine::render::SpotLight>(lights[1]);
  EXPECT_EQ(cone.inner_angle, 0.2f);
  EXPECT_EQ(cone.outer_angle, 0.5f);
  EXPECT_EQ(cone.intensity, 500.0f);
  EXPECT_FALSE(cone.shadows_enabled);
  EXPECT_EQ(world.get<Transform>(lights[1])->translation, glm::vec3(0, 5, 0));
  // The same numbers as in the definition, with w moved to the front.
  EXPECT_EQ(world.get<Transform>(lights[1])->rotation, glm::quat(0.70710678f, 0.70710678f, 0, 0));

  EXPECT_EQ(world.get<engine::render::DirectionalLight>(lights[2])->illuminance, 3000.0f);
  // A directional light has no position in its definition and stays at the origin; only its
  // rotation matters.
  EXPECT_EQ(world.get<Transform>(lights[2])->translation, glm::vec3(0));
  EXPECT_EQ(world.get<Transform>(lights[2])->rotation, glm::quat(0.92387953f, 0, 0, 0.38268343f));
}

}  // namespace
