// The graphics settings reaching the world in the running client: light shadows and volumetric
// light, the lamps by distance, model lights, objects beyond the render distance, exposure, the
// anisotropy of the world's textures.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/exposure.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_light.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/net/scene_lights.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/world/markers.hpp"
#include "src/world/world_geometry.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using client::GameSettings;
using engine::Entity;
using engine::render::PointLight;
using engine::render::VolumetricLight;
using namespace client::net;

// Brings a client into the game and runs one frame before the test body. gtest builds a new
// fixture for each test, so settings changed in one do not leak into the next.
class SceneLights : public testing::Test {
 protected:
  SceneLights() {
    driver.go_to(AppState::InGame);
    driver.frame();
  }
  GameSettings& settings() { return *driver.world().resource_mut<GameSettings>(); }
  engine::World& world() { return driver.world(); }
  Entity at(glm::vec3 position, auto... components) {
    return world().spawn(engine::Transform::from_translation(position), components...);
  }
  // Dereferences the component unchecked, so the entity must carry a PointLight; the sun and the
  // spot light are read directly instead.
  bool shadows(Entity light) { return world().get<PointLight>(light)->shadows_enabled; }
  // Volumetric light is the presence of a component, not a flag: switching it off means removing
  // VolumetricLight from the light.
  bool volumetric(Entity light) { return world().has<VolumetricLight>(light); }

  test::ClientDriver driver;
};

TEST_F(SceneLights, EveryLightFollowsTheSettingsAndSoDoesEachNewOne) {
  // The sun starts with both effects so that the later switch has something to take away. The bulb
  // starts with neither, so its first two checks pass only if the client wrote to it.
  const Entity sun =
      world().spawn(engine::render::DirectionalLight{.shadows_enabled = true}, VolumetricLight{});
  const Entity bulb = at({100, 0, 0}, PointLight{.shadows_enabled = false});
  driver.frame();
  // New lights take the settings (shadows and volumetric light on) whatever they came with.
  EXPECT_TRUE(shadows(bulb));
  EXPECT_TRUE(volumetric(bulb));

  engine::log::Capture log;
  settings().shadows_enabled = false;  // volumetric stays on, but needs shadows
  driver.frame();
  // The effective value is volumetric and shadows together: true and false give false, so the
  // VolumetricLight components go although that setting is still on.
  EXPECT_TRUE(
      log.contains("Graphics settings changed: shadows=false, volumetric=true "
                   "(effective=false)"));
  EXPECT_FALSE(world().get<engine::render::DirectionalLight>(sun)->shadows_enabled);
  EXPECT_FALSE(volumetric(sun));
  EXPECT_FALSE(shadows(bulb));
  EXPECT_FALSE(volumetric(bulb));

  // A light that comes later, in the same game or the next, starts as the settings say.
  const Entity late = at({0, 0, 200}, PointLight{.shadows_enabled = true}, VolumetricLight{});
  // No setting changes in this frame, so the arrival of the light alone must bring about the
  // update.
  driver.frame();
  EXPECT_FALSE(shadows(late));
  EXPECT_FALSE(volumetric(late));
}

TEST_F(SceneLights, LampsCastShadowsOnlyWithinTheShadowDistanceOfTheCamera) {
  settings().shadow_distance = 50.0f;
  // With the camera at the origin a lamp's x is its distance: 49 and 50 lie within the limit of
  // 50, 51 beyond it.
  world().get_mut<engine::Transform>(driver.single<client::MainCamera>())->translation = {0, 0, 0};
  const auto lamp = [&](float x) {
    return at({x, 0, 0}, PointLight{}, quarvel::world::LowPressureSodiumLamp{});
  };
  const Entity near = lamp(49), edge = lamp(50), far = lamp(51);
  const Entity plain = at({51, 0, 0}, PointLight{});  // no lamp: the distance does not matter
  driver.frames(2);
  EXPECT_TRUE(shadows(near));
  EXPECT_TRUE(shadows(edge)) << "exactly at the distance is within";
  EXPECT_FALSE(shadows(far));
  EXPECT_TRUE(shadows(plain));
  EXPECT_TRUE(volumetric(edge));
  EXPECT_FALSE(volumetric(far));

  // Shadows do not depend on volumetric light, only the other way round, so near must keep its
  // shadows here.
  settings().volumetric_lighting = false;
  driver.frame();
  EXPECT_FALSE(volumetric(near));
  EXPECT_TRUE(shadows(near));

  // A distance of 0 leaves the lamps as the settings last made them.
  settings().shadow_distance = 0.0f;
  // far had lost both effects at 51. With the distance out of play both come back, though neither
  // the lamp nor the camera has moved.
  settings().volumetric_lighting = true;
  driver.frame();
  EXPECT_TRUE(shadows(far));
  EXPECT_TRUE(volumetric(far));
}

TEST_F(SceneLights, ObjectsBeyondTheRenderDistanceAreHidden) {
  settings().render_distance = 500.0f;
  // The objects start as Inherited, a value that none of the checks expects, so Visible as well as
  // Hidden must have been written by the client.
  const auto object = [&](float z) {
    return at({0, 0, z}, ServerWorldObject{}, engine::render::Visibility::Inherited);
  };
  const Entity inside = object(499), edge = object(500), beyond = object(501);
  driver.frames(2);
  const auto visibility = [&](Entity e) { return *world().get<engine::render::Visibility>(e); };
  EXPECT_EQ(visibility(inside), engine::render::Visibility::Visible);
  EXPECT_EQ(visibility(edge), engine::render::Visibility::Visible);
  EXPECT_EQ(visibility(beyond), engine::render::Visibility::Hidden);
  // Hiding can be undone: the entity at 501 falls inside the new limit and shows again without
  // being spawned anew.
  settings().render_distance = 1000.0f;
  driver.frame();
  EXPECT_EQ(visibility(beyond), engine::render::Visibility::Visible);
}

TEST_F(SceneLights, ModelLightsAreConfiguredOnceTheObjectHasChildren) {
  settings().shadows_enabled = true;
  settings().volumetric_lighting = false;
  // Runs before the objects exist, so the change of settings is over and cannot be mistaken for
  // the configuring of a new model.
  driver.frame();
  const Entity object = at({0, 0, 0}, ServerWorldObject{});
  const Entity bare = at({0, 0, 0}, ServerWorldObject{});
  driver.frame();
  // The mark means the object is done. Set before the children are there, it would let lights
  // attached later be passed over.
  EXPECT_FALSE(world().has<LightsConfigured>(object)) << "no children yet";

  // A model: a node holding a spot light, and a point light below another node.
  engine::log::Capture log;
  const Entity node = world().spawn(engine::Name{"node"});
  const Entity spot =
      world().spawn(engine::render::SpotLight{.shadows_enabled = false}, VolumetricLight{});
  const Entity inner = world().spawn(engine::Name{"inner"});
  const Entity point = world().spawn(PointLight{});
  world().set_parent(node, object);
  world().set_parent(spot, node);
  world().set_parent(inner, object);
  world().set_parent(point, inner);
  world().set_parent(world().spawn(engine::Name{"empty"}), bare);
  std::vector<Entity> tree;
  // Fills tree with the descendants depth first, without the root: node and its child spot, then
  // inner and its child point. A walk by levels would give node, inner, spot, point.
  configure_light_tree(world(), object, tree);
  EXPECT_EQ(tree, (std::vector<Entity>{node, spot, inner, point}));

  driver.frame();
  EXPECT_TRUE(world().has<LightsConfigured>(object));
  EXPECT_TRUE(world().has<LightsConfigured>(bare)) << "no lights, still looked at once";
  EXPECT_TRUE(world().get<engine::render::SpotLight>(spot)->shadows_enabled);
  EXPECT_FALSE(volumetric(spot));
  EXPECT_TRUE(log.contains(fmt::format("Configured SpotLight {}: shadows=true", spot)));
  EXPECT_TRUE(log.contains(fmt::format("Removed VolumetricLight from SpotLight {}", spot)));
  EXPECT_TRUE(log.contains(fmt::format("Configured PointLight {}: shadows=true", point)));
  driver.frame();
  // One line for the spot light and one for the point light, counted over the direct call and both
  // frames; a third would mean a light was handled again.
  EXPECT_EQ(log.count("Configured"), 2u) << "once";
}

TEST_F(SceneLights, TheExposureModeSwitchLogsOnlyWhatChanges) {
  const Entity camera = driver.single<client::MainCamera>();
  engine::log::Capture log;
  settings().exposure_mode = client::ExposureMode::Off;
  driver.frames(2);
  // The same value is written again, so the settings are touched but do not differ, and the count
  // below must stay at 1.
  settings().exposure_mode = client::ExposureMode::Off;
  driver.frames(2);
  EXPECT_FALSE(world().has<engine::render::AutoExposure>(camera));
  EXPECT_EQ(log.count("Disabled auto-exposure"), 1u);
  settings().exposure_mode = client::ExposureMode::Bodycam;
  driver.frames(2);
  // Has to end the test on failure, because the next line dereferences the component.
  ASSERT_TRUE(world().has<engine::render::AutoExposure>(camera));
  EXPECT_EQ(world().get<engine::render::AutoExposure>(camera)->speed_darken, 25.0f);
  EXPECT_TRUE(log.contains("Set auto-exposure to Bodycam mode"));
}

// Walls textured by PBR sets from the client's cache, spawned as the world message does, beside
// one with a plain texture (which keeps the sampler it was loaded with).
class WorldTextureAnisotropy : public SceneLights {
 protected:
  // The files must be in the cache before a wall asks for them. brick has all three maps while
  // plaster has only its albedo, hence the three images and the single one expected below.
  WorldTextureAnisotropy() {
    const auto cache = driver.dirs.cache() / "quarvel" / "assets";
    std::filesystem::create_directories(cache);
    // Four RGBA pixels, 2 by 2: a row takes 2 * 4 = 8 bytes, the stride given to the writer.
    const std::uint8_t pixels[] = {200, 100, 50, 255, 10,  20,  30, 255,
                                   10,  20,  30, 255, 200, 100, 50, 255};
    for (const char* file : {"brick_albedo.png", "brick_normal.png", "brick_metallic_roughness.png",
                             "plaster_albedo.png", "sign.png"})
      EXPECT_NE(stbi_write_png((cache / file).c_str(), 2, 2, 4, pixels, 8), 0);
  }
  static quarvel::protocol::StaticGeometryDef wall(std::string name, std::optional<std::string> set,
                                                   std::optional<std::string> texture) {
    quarvel::protocol::StaticGeometryDef def;
    def.name = std::move(name);
    def.shape = quarvel::protocol::GeometryShape{quarvel::protocol::GeometryShape::Box{{1, 1, 1}}};
    if (set) def.pbr_material = quarvel::protocol::PbrMaterialRef{std::move(set), 1.0f};
    def.texture = std::move(texture);
    return def;
  }
  // Spawns the walls with the anisotropy `anisotropy` and runs frames until their images are in.
  void spawn(std::vector<quarvel::protocol::StaticGeometryDef> walls, std::uint16_t anisotropy) {
    engine::World& w = world();
    quarvel::world::spawn_world_geometry(
        w.commands(), *w.resource_mut<engine::render::Assets<engine::render::Mesh>>(),
        *w.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>(),
        w.resource<engine::assets::AssetServer>(), {std::move(walls), {}, {}}, anisotropy);
    // The walls are queued as commands and exist only after the flush. Without it images_of_all
    // would find nothing, and the wait below would end at once, since an empty list passes as
    // loaded.
    w.flush();
    ASSERT_TRUE(driver.app().update_until([&] {
      for (const auto& image : images_of_all()) {
        // Any state but Loaded keeps the wait going, a failed load included.
        if (w.resource<engine::assets::AssetServer>().load_state(image) !=
            engine::assets::LoadState::Loaded)
          return false;
      }
      return true;
    }));
  }
  // The images of the material of the wall named `name`.
  std::vector<engine::render::ImageHandle> images_of(std::string_view name) {
    std::vector<engine::render::ImageHandle> found;
    for (auto [wall_name, material] :
         world().query<const engine::Name, const engine::render::MeshMaterial3d>()) {
      if (wall_name.value != name) continue;
      const auto* m =
          world().resource<engine::render::Assets<engine::render::StandardMaterial>>().get(
              material.handle);
      // Unset slots are left out, so the size of the result tells how many maps the material got.
      for (const auto& image :
           {m->base_color_texture, m->normal_map_texture, m->metallic_roughness_texture})
        if (image) found.push_back(*image);
    }
    return found;
  }
  std::vector<engine::render::ImageHandle> images_of_all() {
    std::vector<engine::render::ImageHandle> all;
    // spawn waits for these names only; a wall under another name has to be added here, or its
    // images may still be loading when a test reads them.
    for (const char* name : {"Brick", "Plaster", "Sign"})
      for (auto& image : images_of(name)) all.push_back(image);
    return all;
  }
  const engine::render::Image& image(const engine::render::ImageHandle& handle) {
    return *world().resource<engine::render::Assets<engine::render::Image>>().get(handle);
  }
  std::uint64_t version(const engine::render::ImageHandle& handle) {
    return world().resource<engine::render::Assets<engine::render::Image>>().version(handle);
  }
};

TEST_F(WorldTextureAnisotropy, AChangeReachesTheLoadedTexturesSamplersAlone) {
  spawn({wall("Brick", "brick", std::nullopt), wall("Sign", std::nullopt, "sign.png")}, 16);
  const auto brick = images_of("Brick");
  const auto sign = images_of("Sign");
  ASSERT_EQ(brick.size(), 3u);
  ASSERT_EQ(sign.size(), 1u);
  // Taken once, before the first change, and compared in each round, so a new upload in any of the
  // three would show.
  std::vector<std::uint64_t> versions;
  for (const auto& handle : brick) versions.push_back(version(handle));

  struct Case {
    std::uint16_t setting;
    std::uint16_t applied;
  };
  // 0 from a hand-edited settings file counts as 1.
  for (const Case c : {Case{2, 2}, Case{0, 1}, Case{8, 8}}) {
    SCOPED_TRACE(c.setting);
    settings().anisotropic_filtering = c.setting;
    driver.frame();
    for (std::size_t i = 0; i < brick.size(); ++i) {
      EXPECT_EQ(image(brick[i]).sampler.anisotropy, c.applied);
      // Repeat must survive the change: a sampler replaced as a whole, rather than in its
      // anisotropy alone, could lose the tiling.
      EXPECT_EQ(image(brick[i]).sampler.address_u, engine::render::AddressMode::Repeat);
      EXPECT_EQ(version(brick[i]), versions[i]) << "the pixels are not uploaded again";
    }
    EXPECT_EQ(image(sign[0]).sampler.anisotropy, 1);
  }
}

TEST_F(WorldTextureAnisotropy, ATextureReadBeforeAChangeTakesItWhenItArrives) {
  // Applied while none of the test's walls exist, so the value has to take effect on images that
  // arrive later.
  settings().anisotropic_filtering = 4;
  driver.frame();
  // Loads started while the setting was still 16, finishing after the change was applied.
  spawn({wall("Plaster", "plaster", std::nullopt)}, 16);
  // One more frame after the images are in lets the client put 4 in place of the 16 they were
  // requested with.
  driver.frame();
  const auto plaster = images_of("Plaster");
  ASSERT_EQ(plaster.size(), 1u);
  EXPECT_EQ(image(plaster[0]).sampler.anisotropy, 4);
}

}  // namespace
