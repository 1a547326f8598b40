// Exhaled smoke drawn on the software GPU: particles stay where they were born, so an emitter
// that moves leaves a trail behind it.

#include <gtest/gtest.h>

#include "engine/app/time.hpp"
#include "engine/render/effects_extract.hpp"
#include "engine/render/particle_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/gameplay/particle_emitter.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/rendering/particle_effects.hpp"
#include "tests/engine/render/headless_fixture.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::render;

class SmokeRenderTest : public test::HeadlessRender {};

// Seen from above, 4 m across: an emitter crossing from x = -1.5 to the right at 2 m/s, blowing
// its smoke gently upwards. Half a second in, there is smoke behind it and none ahead; a second
// in, the smoke where it was half a second earlier is still there and the trail reaches it now.
TEST_F(SmokeRenderTest, SmokeFromAMovingEmitterTrailsBehindIt) {
  test::HeadlessApp app = test::headless_app();
  app.add_plugins(ParticlePlugin{});
  auto& world = app.world();
  const ParticleEffectHandle smoke =
      world.resource_mut<Assets<ParticleEffect>>()->add(client::gameplay::weapons::smoke_effect());
  client::rendering::ParticleEffectAssets shared;
  shared.texture = images.add(client::rendering::particle_image());
  const engine::Entity emitter = client::gameplay::spawn_emitter(
      world.commands(), "ExhaleSmoke", smoke, &shared, {0.0f, 0.1f, 0.0f}, {-1.5f, 0.0f, 0.0f},
      client::gameplay::weapons::ExhaleSmokeEffect{});
  world.flush();

  auto move_for = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      world.get_mut<engine::Transform>(emitter)->translation.x += 2.0f / 60.0f;
      app.update_by(std::chrono::microseconds(16'667));
    }
  };
  auto draw = [&](const char* name) {
    RenderFrame frame;
    frame.cameras.push_back(top_down(4.0f));
    extract_effects(world, frame);
    return render(frame, name);
  };
  auto smoky = [](const test::Pixels& pixels, float x) {
    const glm::uvec2 at = pixel_of(4.0f, x, 0.0f);
    return pixels.brightness(at.x, at.y);
  };

  move_for(30);  // the emitter at x = -0.5
  const test::Pixels half = draw("smoke_trail_half_second");
  EXPECT_GT(smoky(half, -1.25f), 60.0f);
  EXPECT_GT(smoky(half, -0.6f), 60.0f);
  EXPECT_LT(smoky(half, 0.5f), 5.0f);

  move_for(30);  // at x = 0.5
  const test::Pixels second = draw("smoke_trail_one_second");
  EXPECT_GT(smoky(second, -1.25f), 60.0f);
  EXPECT_GT(smoky(second, 0.0f), 60.0f);
  EXPECT_GT(smoky(second, 0.4f), 60.0f);
  EXPECT_LT(smoky(second, 1.5f), 5.0f);
}

}  // namespace
