// The urine stream end to end: the local stream and its supply, what a second client sees of it,
// and a server that toggles a player's flag without end.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "engine/log/log.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/urine.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
namespace urine = client::gameplay::urine;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using test::GameDriver;

void hold_u(GameDriver& game, bool held) {
  auto keys = game.world().resource_mut<ButtonInput<KeyCode>>();
  if (held)
    keys->press(KeyCode::KeyU);
  else
    keys->release(KeyCode::KeyU);
}

bool spawning(GameDriver& game, engine::Entity stream) {
  return game.world().get<engine::render::ParticleEffectInstance>(stream)->spawning;
}

// Holding U from a full supply: the stream runs 8 s and stops empty; Bob sees Ann's flag and a
// stream of hers that is switched off, not removed, when she stops. The supply refills to the
// start threshold in 6 s, when the held key starts a new stream at once.
TEST(UrineStream, HeldURunsEightSecondsAndTheOtherClientSeesIt) {
  engine::log::Capture log;
  GameDriver ann(test::kFlatGroundGame);
  ann.join("Ann");
  GameDriver bob(ann, 43);
  bob.join("Bob");
  const protocol::PlayerId ann_id = *ann.state().local_player_id;
  ASSERT_TRUE(ann.play_until([&] { return bob.state().player_entities.contains(ann_id); }, {&bob}));
  ann.world().resource_mut<client::CursorLocked>()->value = true;

  hold_u(ann, true);
  ann.frame();
  const auto& state = ann.world().resource<urine::UrinationState>();
  ASSERT_TRUE(state.is_urinating);
  ASSERT_EQ(ann.all<urine::UrineStream>().size(), 1u);
  const engine::Entity stream = ann.all<urine::UrineStream>().at(0);
  EXPECT_EQ(state.stream, stream);
  ASSERT_TRUE(ann.play_until(
      [&] { return bob.world().resource<urine::RemoteUrinationState>().streams.contains(ann_id); },
      {&bob}));
  const engine::Entity seen =
      bob.world().resource<urine::RemoteUrinationState>().streams.at(ann_id);
  EXPECT_EQ(bob.world().get<engine::Name>(seen)->value,
            fmt::format("UrineStream_Player{}", ann_id.value));

  int frames = 1;
  ASSERT_TRUE(ann.play_until(
      [&] {
        ++frames;
        return !state.is_urinating;
      },
      {&bob}));
  EXPECT_NEAR(frames, 8 * 60, 2);
  EXPECT_EQ(state.level, 0.0f);
  EXPECT_EQ(log.count("Stopped urinating"), 1u);
  ann.frame();
  EXPECT_FALSE(spawning(ann, stream));
  ASSERT_TRUE(ann.play_until(
      [&] { return !bob.world().resource<urine::RemoteUrinationState>().streams.contains(ann_id); },
      {&bob}));
  bob.frame();
  EXPECT_FALSE(spawning(bob, seen));
  EXPECT_TRUE(log.contains(
      fmt::format("Remote player PlayerId({}) stopped urinating, effect will fade", ann_id.value)));

  frames = 0;
  ASSERT_TRUE(ann.play_until(
      [&] {
        ++frames;
        return state.is_urinating;
      },
      {&bob}));
  EXPECT_NEAR(frames, 6 * 60, 2);
  EXPECT_EQ(ann.all<urine::UrineStream>().size(), 2u);
}

// A server that sets and clears a player's flag a hundred times leaves no more than the streams
// kept per player once their particles have died, the held one aside.
TEST(UrineStream, AFlagToggledWithoutEndLeavesBoundedStreams) {
  std::string scenario{test::kFlatGroundGame};
  scenario += "0 join id=7 name=Rex pos=3,1,0\n";
  for (int i = 0; i < 100; ++i) {
    scenario += fmt::format("{:.2f} delta player=7 pos=3,1,0 urinating=true\n", 0.5 + 0.1 * i);
    scenario += fmt::format("{:.2f} delta player=7 pos=3,1,0\n", 0.55 + 0.1 * i);
  }
  engine::log::Capture log;
  GameDriver game(scenario);
  game.join();
  game.frames(13 * 60);
  EXPECT_EQ(log.count("Spawned urine stream for remote player PlayerId(7)"), 100u);
  EXPECT_LE(game.all<urine::UrineStream>().size(), urine::kStoppedStreamsKept);
  EXPECT_TRUE(game.world().resource<urine::RemoteUrinationState>().streams.empty());
}

}  // namespace
