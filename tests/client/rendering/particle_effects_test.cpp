/*
 * Checks the client's particle effects from their generated image to their removal, on a headless
 * app whose clock advances by the steps the tests give it. ParticleEffectsTest runs one frame
 * first, because the effect assets that it hands to a spawn are built in that frame. A spawn then
 * queues commands, a flush makes the entity, and later frames give it particles and in the end
 * remove it. The last test enters through the server message handler instead, which vets an effect
 * before spawning it.
 */
#include "src/bin/client/rendering/particle_effects.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/particle_simulation.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/net/dispatch.hpp"
#include "tests/support/harness/harness.hpp"

namespace client::rendering {
namespace {

using engine::render::ParticleState;
using namespace std::chrono_literals;

TEST(ParticleImage, IsAWhiteDiscWhoseAlphaFallsSmoothlyToTheRim) {
  engine::render::Image image = particle_image();
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  EXPECT_EQ(image.format, engine::render::ImageFormat::Rgba8Srgb);
  ASSERT_EQ(image.pixels.size(), 16384u);
  // Rows follow one another, four bytes to a pixel with alpha last: pixel (16, 32) has its alpha
  // at (32 * 64 + 16) * 4 + 3 = 8259.
  auto alpha = [&](int x, int y) { return image.pixels[(y * 64 + x) * 4 + 3]; };
  struct Probe {
    int x, y, alpha;
  };
  // With an even width the centre falls between columns 31 and 32, so both middle pixels are
  // equally bright and neither reaches 255. About halfway out, at (16, 32), alpha is down to 133,
  // and at the edge it is 0, so the square outline of the image does not show.
  for (Probe p : {Probe{0, 0, 0}, Probe{31, 31, 254}, Probe{32, 32, 254}, Probe{16, 32, 133},
                  Probe{63, 32, 0}, Probe{32, 0, 0}}) {
    EXPECT_EQ(alpha(p.x, p.y), p.alpha) << p.x << "," << p.y;
  }
  int brightest = 0;
  // The colour stays white even where alpha is 0, so that filtering between neighbouring pixels
  // cannot bring a dark fringe into the disc.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    EXPECT_EQ(image.pixels[i], 255);
    EXPECT_EQ(image.pixels[i + 1], 255);
    EXPECT_EQ(image.pixels[i + 2], 255);
    brightest = std::max<int>(brightest, image.pixels[i + 3]);
  }
  EXPECT_EQ(brightest, 254);
}

// log is declared before app, so it already listens while the app is constructed and is destroyed
// after it.
class ParticleEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(engine::render::RenderAssetsPlugin{}, ParticleEffectsPlugin{});
    app.update_by(250ms);
  }

  const ParticleEffectAssets& assets() { return app.world().resource<ParticleEffectAssets>(); }
  float now() { return static_cast<float>(app.world().resource<engine::Time>().elapsed_seconds()); }
  // The start time is read from the app's clock at the call, so an effect's age counts from here.
  // The spawn is only a queued command until the flush, after which the entity can be queried
  // without running a frame.
  void spawn(std::string_view name, glm::vec3 position = {}, float scale = 1.0f) {
    spawn_particle_effect(app.world().commands(), assets(), name, position, scale, now());
    app.world().flush();
  }
  std::vector<engine::Entity> effects() { return app.entities_with<SpawnedParticleEffect>(); }

  engine::log::Capture log;
  test::HeadlessApp app = test::headless_app();
};

TEST_F(ParticleEffectsTest, TheFourEffectsAndTheImageAreBuiltOnceOnTheFirstFrame) {
  ASSERT_TRUE(assets().texture);
  std::vector<std::string> names;
  for (const auto& [name, handle] : assets().effects) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"explosion", "impact", "smoke", "sparks"}));
  EXPECT_TRUE(log.contains(
      "Particle effects initialized: [\"explosion\", \"impact\", \"smoke\", \"sparks\"]"));
  const auto texture = assets().texture->id();
  const auto smoke = assets().effects.at("smoke").id();
  // Another frame must find the assets present and leave them alone: rebuilding would give new ids
  // and log the starting line again.
  app.update_by(250ms);
  EXPECT_EQ(assets().texture->id(), texture);
  EXPECT_EQ(assets().effects.at("smoke").id(), smoke);
  EXPECT_EQ(log.count("Initializing particle effect assets..."), 1u);
}

// Each effect bursts once with its own count, at its place and scale, drawn with the shared
// image; the burst stays within the effect's capacity.
TEST_F(ParticleEffectsTest, EachEffectBurstsItsCountOnceWhereItWasSpawned) {
  struct Case {
    const char* name;
    std::size_t burst;
    float lifetime;  // of the entity
  };
  // A round takes two frames of 16 ms, 128 ms over all four, which is less than the shortest
  // lifetime of 0.8 s. Effects of earlier rounds are therefore still alive, and the new one has to
  // be picked out by its type.
  for (Case c : {Case{"sparks", 50, 1.0f}, Case{"explosion", 100, 1.5f}, Case{"smoke", 30, 3.5f},
                 Case{"impact", 25, 0.8f}}) {
    SCOPED_TRACE(c.name);
    spawn(c.name, {1.0f, 2.0f, 3.0f}, 0.5f);
    std::optional<engine::Entity> found;
    for (auto [entity, effect] : app.world().query<engine::Entity, const SpawnedParticleEffect>())
      if (effect.effect_type == c.name) found = entity;
    ASSERT_TRUE(found);
    engine::Entity entity = *found;
    app.update_by(16ms);
    const ParticleState* state = app.world().get<ParticleState>(entity);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->particles.size(), c.burst);
    // An effect that kept emitting would go above its burst count in this second frame. Fewer
    // particles are accepted, as some may have expired.
    app.update_by(16ms);
    EXPECT_LE(state->particles.size(), c.burst);
    const auto* transform = app.world().get<engine::Transform>(entity);
    EXPECT_EQ(transform->translation, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(transform->scale, glm::vec3(0.5f));
    EXPECT_EQ(app.world().get<engine::Name>(entity)->value,
              std::string("ParticleEffect_") + c.name);
    EXPECT_EQ(app.world().get<SpawnedParticleEffect>(entity)->lifetime, c.lifetime);
    const auto* images = app.world().get<engine::render::EffectImages>(entity);
    ASSERT_EQ(images->images.size(), 1u);
    EXPECT_EQ(images->images[0], *assets().texture);
    EXPECT_TRUE(log.contains(std::string("Spawning particle effect '") + c.name +
                             "' at [1, 2, 3] (scale: 0.5)"));
  }
}

TEST_F(ParticleEffectsTest, AnEffectGoesOnTheFirstFrameLaterThanItsLifetime) {
  spawn("smoke");
  // Steps of 0.25 s add up exactly in binary floating point, so 14 of them give 3.5 s without
  // rounding and the equal case is really tested. The frame after that makes the age 3.75 s.
  app.update_frames(14, 250ms);  // 3.5 s old: not older than its lifetime yet
  EXPECT_EQ(effects().size(), 1u);
  app.update_by(250ms);
  EXPECT_TRUE(effects().empty());
}

TEST_F(ParticleEffectsTest, NamesOnlyLikeAnEffectsAreNotFound) {
  // The lookup is exact: case, a missing letter and a trailing space all matter, and an empty name
  // is reported like other unknown ones.
  for (const char* name : {"Smoke", "smok", "sparks ", ""}) {
    spawn(name);
    EXPECT_TRUE(log.contains(std::string("Unknown particle effect type: '") + name + "'"));
  }
  EXPECT_TRUE(effects().empty());
}

// What the server sends: effects far outside any world or of a scale that is not a number are
// refused, and at most 64 play at once.
TEST_F(ParticleEffectsTest, TheServersEffectsAreCheckedAndCapped) {
  namespace protocol = quarvel::protocol;
  using M = protocol::ServerMessage;
  ClientState state;
  ui::chat::ChatState chat;
  engine::render::Assets<engine::render::Mesh> meshes;
  engine::render::Assets<engine::render::StandardMaterial> materials;
  std::optional<engine::render::StandardMaterialHandle> box;
  // The number of playing effects is passed in by hand, so the limit can be tried without spawning
  // 64 entities.
  auto send = [&](M::ScriptSpawnEffect effect, std::size_t live) {
    net::DispatchContext context{app.world().commands(),
                                 state,
                                 chat,
                                 net::WorldObjectAssets{meshes, materials, box, nullptr},
                                 std::nullopt,
                                 nullptr,
                                 16};
    context.particle_effects = &assets();
    context.live_particle_effects = live;
    net::handle_server_message(M{std::move(effect)}, context);
    app.world().flush();
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One bad value at a time: a NaN scale, then an infinite, a NaN and a finite but too distant
  // coordinate. NaN needs its own cases because it compares false with any limit.
  send({"sparks", {0, 0, 0}, nan, std::nullopt}, 0);
  send({"sparks", {inf, 0, 0}, 1, std::nullopt}, 0);
  send({"sparks", {0, nan, 0}, 1, std::nullopt}, 0);
  send({"sparks", {0, 0, 2e6f}, 1, std::nullopt}, 0);
  EXPECT_TRUE(effects().empty());
  EXPECT_EQ(log.count("refused"), 4u);
  // 63 playing effects leave room for one more and 64 do not, so the entity count stays at 1 after
  // the second message.
  send({"explosion", {1, 2, 3}, 2, std::array<float, 3>{0, 0, 1}}, 63);
  EXPECT_EQ(effects().size(), 1u);
  send({"explosion", {1, 2, 3}, 2, std::nullopt}, 64);
  EXPECT_EQ(effects().size(), 1u);
  EXPECT_TRUE(log.contains("Particle effect 'explosion' refused: 64 effects are playing already"));
}

}  // namespace
}  // namespace client::rendering
