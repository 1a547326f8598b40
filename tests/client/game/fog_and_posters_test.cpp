#include <fmt/format.h>

#include <gtest/gtest.h>

#include "engine/render/components.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/render/volumetric_fog.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/fog_machine_fog.hpp"
#include "src/bin/client/rendering/fog_particles.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/image_files.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/test_server/scenario.hpp"

namespace {

using client::net::PosterObject;
using client::rendering::fog_machine::FogMachineFog;
using client::rendering::fog_machine::FogParticleSystem;
using client::rendering::fog_machine::GroundFogVolume;
using engine::render::MeshMaterial3d;
using engine::render::StandardMaterial;
using test::GameDriver;

const StandardMaterial& look(GameDriver& game, engine::Entity entity) {
  return *game.world().resource<engine::render::Assets<StandardMaterial>>().get(
      game.world().get<MeshMaterial3d>(entity)->handle);
}

// The default world with its posters' image on a local server.
struct DefaultWorld {
  test::HttpServer images;
  std::string scenario;
  explicit DefaultWorld(std::string_view extra = {}) {
    images.serve("/poster.png",
                 test::HttpResource{.body = test::solid_png(8, 6, {40, 90, 200, 255}),
                                    .content_type = "image/png"});
    scenario =
        test::scenario::with_http_base(test::scenario::default_scenario_text(), images.base_url()) +
        std::string(extra);
  }
};

TEST(DefaultWorld, ItsTwoPostersShareOneFetchedImageAndItsFogMachineFogsUp) {
  DefaultWorld world;
  GameDriver game(world.scenario);
  game.join();
  std::vector<engine::Entity> posters;
  ASSERT_TRUE(game.play_until([&] {
    posters = game.all<PosterObject>();
    return posters.size() == 2 && look(game, posters[0]).base_color_texture &&
           look(game, posters[1]).base_color_texture;
  }));
  EXPECT_EQ(world.images.requests("GET", "/poster.png"), 1u);
  EXPECT_EQ(look(game, posters[0]).base_color_texture, look(game, posters[1]).base_color_texture);

  const auto machines = game.all<FogMachineFog>();
  ASSERT_EQ(machines.size(), 1u);
  game.frames(60);
  const auto fogs = game.all<GroundFogVolume>();
  ASSERT_EQ(fogs.size(), 1u);
  EXPECT_EQ(game.world().get<GroundFogVolume>(fogs[0])->machine, machines[0]);
  EXPECT_GT(game.world().get<FogParticleSystem>(fogs[0])->particles.size(), 60u);
}

TEST(FogMachineInGame, TheServerRemovingTheMachineTakesItsFogAndParticles) {
  GameDriver game(fmt::format("{}0 spawn id=5 kind=fog pos=0,0.2,-3\n2 remove id=5\n",
                              test::kFlatGroundGame));
  game.join();
  game.frames(30);
  ASSERT_EQ(game.all<GroundFogVolume>().size(), 1u);
  EXPECT_FALSE(
      game.world().get<FogParticleSystem>(game.all<GroundFogVolume>()[0])->particles.empty());
  ASSERT_TRUE(game.play_until([&] { return game.all<FogMachineFog>().empty(); }));
  game.frame();
  EXPECT_TRUE(game.all<GroundFogVolume>().empty());
  EXPECT_TRUE(game.all<FogParticleSystem>().empty());
}

glm::ivec3 pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &rgba[(y * GameDriver::kWidth + x) * 4];
  return {p[0], p[1], p[2]};
}

// One picture session (software rendering is slow): after twelve seconds the machine's fog has
// faded in under the left lamp, against the same view with the machine taken away (its fog goes
// with it). In that view the middle poster's image is taken as linear colour: it draws exactly
// as a plain material of that linear colour does, and far brighter than its bytes read as sRGB.
TEST(DefaultWorldPicture, FogGlowsUnderTheLampAndPostersShowTheirBytesAsLinearColour) {
  DefaultWorld world;
  GameDriver game(world.scenario);
  game.join();
  game.frames(12 * 60);
  engine::render::use_software_driver_if_unset();
  game.app.add_plugins(engine::render::RenderPlugin{{GameDriver::kWidth, GameDriver::kHeight}});
  game.frames(2);
  const std::vector<std::uint8_t> fogged = game.screenshot("default_world_fog");
  for (engine::Entity machine : game.all<FogMachineFog>()) game.world().despawn(machine);
  game.frames(2);
  ASSERT_TRUE(game.all<GroundFogVolume>().empty());
  const std::vector<std::uint8_t> clear = game.screenshot("default_world_no_fog");
  ASSERT_EQ(fogged.size(), GameDriver::kWidth * GameDriver::kHeight * 4);
  ASSERT_EQ(clear.size(), fogged.size());

  // Just below the lamp, where there is only the night sky without fog: the fog glows in the
  // lamp's warm light.
  const glm::ivec3 glow = pixel(fogged, 133, 73);
  EXPECT_GT(glow.r, 60);
  EXPECT_GT(glow.r, glow.b + 20);
  EXPECT_EQ(pixel(clear, 133, 73), glm::ivec3(0, 0, 0));
  int brighter = 0;
  for (std::uint32_t y = 0; y < GameDriver::kHeight; ++y) {
    for (std::uint32_t x = 0; x < GameDriver::kWidth; ++x) {
      const glm::ivec3 change = pixel(fogged, x, y) - pixel(clear, x, y);
      brighter += change.r + change.g + change.b > 15;
    }
  }
  EXPECT_GT(brighter, 300);  // a lit cloud, not a few pixels

  engine::Entity poster;
  for (engine::Entity p : game.all<PosterObject>()) {
    if (game.world().get<engine::Transform>(p)->translation.x == 0.0f) poster = p;
  }
  ASSERT_TRUE(look(game, poster).base_color_texture);
  const glm::ivec3 textured = pixel(clear, 160, 88);
  auto plain = [&](glm::vec4 colour) {
    auto& materials = *game.world().resource_mut<engine::render::Assets<StandardMaterial>>();
    StandardMaterial* material =
        materials.get_mut(game.world().get<MeshMaterial3d>(poster)->handle);
    material->base_color_texture.reset();
    material->base_color = colour;
    game.frames(2);
    const std::vector<std::uint8_t> shot = game.screenshot("default_world_poster_plain");
    return shot.empty() ? glm::ivec3(-1) : pixel(shot, 160, 88);
  };
  const glm::vec4 bytes(40 / 255.0f, 90 / 255.0f, 200 / 255.0f, 1.0f);
  const glm::ivec3 linear = plain(bytes);
  const glm::ivec3 srgb = plain(engine::ui::Color::srgb(bytes.r, bytes.g, bytes.b).vec4());
  EXPECT_GT(textured.b, textured.r + 20);  // the blue image, not the grey board
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(textured[c], linear[c], 2) << c;
  EXPECT_GT(textured.r + textured.g + textured.b, srgb.r + srgb.g + srgb.b + 30);
}

}  // namespace
