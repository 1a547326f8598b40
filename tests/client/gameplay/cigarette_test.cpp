// The cigarette end to end: one client tokes, exhales and flicks ash while a second client of
// the same scripted server sees the cigarette, the smoke and the ash; and the actions the server
// forces on the local player.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/transform/transform.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/gameplay/ash.hpp"
#include "src/bin/client/gameplay/cigarette_state.hpp"
#include "src/bin/client/gameplay/cigarette_viewmodel.hpp"
#include "src/bin/client/gameplay/player.hpp"
#include "src/bin/client/gameplay/smoke.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/pause_menu.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
namespace weapons = client::gameplay::weapons;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using test::GameDriver;

// Joined, the cursor captured and the cigarette in hand.
void take_cigarette(GameDriver& game) {
  game.world().resource_mut<client::CursorLocked>()->value = true;
  game.world().resource_mut<weapons::WeaponState>()->current = weapons::Weapon::Cigarette;
}

void hold_left(GameDriver& game, bool held) {
  auto mouse = game.world().resource_mut<ButtonInput<MouseButton>>();
  if (held)
    mouse->press(MouseButton::Left);
  else
    mouse->release(MouseButton::Left);
}

class CigaretteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann.join("Ann");
    bob.join("Bob");
    ann_id = *ann.state().local_player_id;
    ASSERT_TRUE(
        ann.play_until([&] { return bob.state().player_entities.contains(ann_id); }, {&bob}));
    take_cigarette(ann);
  }

  std::optional<protocol::PlayerAnimationState> seen_by_bob() {
    const auto& states = bob.state().player_animation_states;
    const auto found = states.find(ann_id);
    return found == states.end() ? std::nullopt : std::optional(found->second);
  }
  void both(int frames) {
    for (int i = 0; i < frames; ++i) {
      ann.frame();
      bob.frame();
    }
  }

  engine::log::Capture log;
  GameDriver ann{test::kFlatGroundGame};
  GameDriver bob{ann, 43};
  protocol::PlayerId ann_id;
};

// A 3 s toke: Bob sees Ann's cigarette at her mouth with its ember lit while she tokes, then the
// exhale of 3 s with its smoke, which stops about 1.5 s later, when Ann's emitter runs out.
TEST_F(CigaretteTest, AThreeSecondTokeIsSeenAsAnExhaleOfHalfItsLength) {
  ASSERT_TRUE(ann.play_until([&] { return !bob.all<weapons::RemoteCigaretteViewmodel>().empty(); },
                             {&bob}));
  EXPECT_EQ(ann.all<weapons::CigaretteViewmodel>().size(), 1u);
  const engine::Entity ann_at_bob = bob.state().player_entities.at(ann_id);

  hold_left(ann, true);
  both(180);
  EXPECT_NEAR(ann.world().resource<weapons::CigaretteState>().toke_duration, 3.0f, 1e-3f);
  ASSERT_TRUE(seen_by_bob().has_value());
  EXPECT_TRUE(seen_by_bob()->toking);
  EXPECT_TRUE(bob.world().get<client::gameplay::player::PlayerIsToking>(ann_at_bob)->value);
  hold_left(ann, false);

  ASSERT_TRUE(ann.play_until([&] { return seen_by_bob()->exhaling; }, {&bob}));
  EXPECT_NEAR(seen_by_bob()->toke_duration, 3.0f, 1e-3f);
  EXPECT_FALSE(seen_by_bob()->toking);
  EXPECT_TRUE(log.contains("Exhaling smoke! (duration: 1.5s, toke was 3.0s)"));
  ASSERT_EQ(ann.all<weapons::ExhaleSmokeEffect>().size(), 1u);
  int frames = 2;
  both(frames);
  ASSERT_EQ(bob.all<weapons::RemoteSmokeEffect>().size(), 1u);
  EXPECT_TRUE(log.contains(
      fmt::format("Spawned smoke effect for remote player PlayerId({}) (emit_duration: 1.50002",
                  ann_id.value)));

  ASSERT_TRUE(ann.play_until(
      [&] {
        ++frames;
        return !seen_by_bob()->exhaling;
      },
      {&bob}));
  // 1.5 s at 60 frames a second, give or take a frame of each trip through the server.
  EXPECT_NEAR(frames, 90, 3);
  EXPECT_EQ(seen_by_bob()->toke_duration, 0.0f);
  const engine::Entity smoke = ann.all<weapons::ExhaleSmokeEffect>().at(0);
  EXPECT_FALSE(ann.world().get<engine::render::ParticleEffectInstance>(smoke)->spawning);
  EXPECT_TRUE(ann.world().resource<weapons::CigaretteState>().pending_actions.empty());
}

// R throws 3 to 5 flakes from Ann's cigarette and as many at Bob's view of her (both from the
// same clock); all are gone once the longest lifetime, 3.2 s, is over. A second R within half
// a second flicks nothing.
TEST_F(CigaretteTest, FlickingAshLeavesFlakesHereAndThereThatVanish) {
  both(30);  // the clock past the first half second, which counts as just after a flick
  ann.client.press(KeyCode::KeyR);
  const std::size_t flakes = ann.all<weapons::AshParticle>().size();
  EXPECT_GE(flakes, 3u);
  EXPECT_LE(flakes, 5u);
  EXPECT_TRUE(log.contains(fmt::format("{} partikel abgeascht", flakes)));
  bob.frame();
  both(10);
  ann.client.press(KeyCode::KeyR);
  EXPECT_EQ(ann.all<weapons::AshParticle>().size(), flakes);
  ASSERT_TRUE(
      ann.play_until([&] { return !bob.all<weapons::RemoteAshParticle>().empty(); }, {&bob}));
  EXPECT_GE(bob.all<weapons::RemoteAshParticle>().size(), 3u);
  EXPECT_TRUE(bob.state().pending_ash_flicks.empty());
  EXPECT_TRUE(log.contains(fmt::format("Remote player PlayerId({}) hat abgeascht", ann_id.value)));

  both(3 * 60 + 15);
  EXPECT_TRUE(ann.all<weapons::AshParticle>().empty());
  EXPECT_TRUE(bob.all<weapons::RemoteAshParticle>().empty());
}

// Switching away mid-toke ends the toke for the server once; a too-short toke queues its
// StopExhaling at once and shows no smoke.
TEST_F(CigaretteTest, ShortTokesAndSwitchingAwayEndTheExhaleAtOnce) {
  hold_left(ann, true);
  both(9);  // 0.15 s: an exhale of 0.075 s is too short to see
  hold_left(ann, false);
  ann.frame();
  EXPECT_TRUE(log.contains("Toke too short (0.15s) - no visible smoke, sending StopExhaling"));
  EXPECT_TRUE(ann.all<weapons::ExhaleSmokeEffect>().empty());

  hold_left(ann, true);
  both(30);
  EXPECT_TRUE(seen_by_bob()->toking);
  ann.world().resource_mut<weapons::WeaponState>()->current = weapons::Weapon::Physgun;
  hold_left(ann, false);
  ann.frame();
  ann.frame();
  const auto& state = ann.world().resource<weapons::CigaretteState>();
  EXPECT_FALSE(state.is_toking);
  EXPECT_FALSE(state.viewmodel_entity.has_value());
  EXPECT_TRUE(ann.all<weapons::CigaretteViewmodel>().empty());
  ASSERT_TRUE(ann.play_until(
      [&] { return seen_by_bob() && !seen_by_bob()->exhaling && !seen_by_bob()->toking; }, {&bob}));
  EXPECT_TRUE(ann.all<weapons::ExhaleSmokeEffect>().empty());
}

// A click held on for a few frames that captured the cursor (the pause menu's Resume) or that
// confirmed the cigarette in the selector is not a toke; the next press is.
TEST_F(CigaretteTest, TheClickThatCapturesTheCursorOrConfirmsTheCigaretteDoesNotToke) {
  const auto& state = ann.world().resource<weapons::CigaretteState>();
  ann.world().resource_mut<client::CursorLocked>()->value = false;
  ann.frame();
  ann.client.hover(ann.client.single<client::ui::hud::ResumeButton>());
  hold_left(ann, true);
  ann.frame();
  ASSERT_TRUE(ann.world().resource<client::CursorLocked>().value);
  both(10);
  EXPECT_FALSE(state.is_toking);

  hold_left(ann, false);
  ann.frame();
  {
    auto weapon = ann.world().resource_mut<weapons::WeaponState>();
    weapon->current = weapons::Weapon::Physgun;
    weapon->pending = weapons::Weapon::Cigarette;
    weapon->selector_open = true;
    weapon->selector_opened_at =
        static_cast<float>(ann.world().resource<engine::Time>().elapsed_seconds());
  }
  hold_left(ann, true);
  both(10);
  EXPECT_EQ(ann.world().resource<weapons::WeaponState>().current, weapons::Weapon::Cigarette);
  EXPECT_FALSE(state.is_toking);

  hold_left(ann, false);
  ann.frame();
  hold_left(ann, true);
  both(10);
  EXPECT_TRUE(state.is_toking);
  EXPECT_EQ(log.count("Started toking"), 1u);
}

// What the server forces on the local player plays without going back to it: a forced exhale
// shows smoke for the server's toke (a NaN toke counts as none), stop and flick show nothing.
TEST_F(CigaretteTest, ForcedActionsPlayLocallyWithoutBeingSent) {
  using Action = protocol::CigaretteAction;
  auto forced = [&](Action action) {
    ann.world().resource_mut<client::ClientState>()->forced_cigarette_actions.push_back(action);
  };
  forced({Action::StartToking{}});
  forced({Action::StartExhaling{std::numeric_limits<float>::quiet_NaN()}});
  forced({Action::StopExhaling{}});
  forced({Action::FlickAsh{}});
  ann.world().resource_mut<client::CursorLocked>()->value = false;
  ann.frame();
  EXPECT_TRUE(ann.all<weapons::ExhaleSmokeEffect>().empty());
  EXPECT_TRUE(log.contains("Server forced exhale (toke duration: 0.0s)"));
  EXPECT_TRUE(log.contains("Server forced ash flick"));
  EXPECT_TRUE(ann.all<weapons::AshParticle>().empty());

  forced({Action::StartExhaling{10.0f}});
  ann.frame();
  const auto smoke = ann.all<weapons::ExhaleSmokeEffect>();
  ASSERT_EQ(smoke.size(), 1u);
  EXPECT_EQ(ann.world().get<weapons::ExhaleSmokeEffect>(smoke[0])->emit_duration, 2.0f);
  EXPECT_TRUE(ann.world().resource<weapons::CigaretteState>().pending_actions.empty());
  EXPECT_TRUE(ann.state().forced_cigarette_actions.empty());
}

// A scripted smoker: the cigarette at their mouth while they toke, one short-lived emitter per
// exhale however long the flag stays set, one line for a toke too short to show, and an emitter
// left behind when they leave that fades and goes a little over 7 s later.
TEST(RemoteSmoke, TheServersExhalesAreShownStoppedAndFaded) {
  std::string scenario{test::kFlatGroundGame};
  scenario += R"(
0 join id=7 name=Rex pos=3,1,0
0.1 delta player=7 pos=3,1,0 weapon=3
0.5 cigarette player=7 action=toke
1 cigarette player=7 action=exhale toke=0.25
2 cigarette player=7 action=stop
2.5 cigarette player=7 action=exhale toke=0.2
3 animation player=7 exhaling=false
3.5 cigarette player=7 action=exhale toke=10
4 leave id=7
)";
  engine::log::Capture log;
  GameDriver game(scenario);
  game.join();
  const protocol::PlayerId rex{7};
  const engine::Entity player = game.state().player_entities.at(rex);
  double played = 0;
  auto until = [&](double seconds) {
    const int frames = static_cast<int>((seconds - played) * 60.0);
    game.frames(frames);
    played = seconds;
  };

  until(0.8);
  ASSERT_EQ(game.all<weapons::RemoteCigaretteViewmodel>().size(), 1u);
  EXPECT_TRUE(game.world().get<client::gameplay::player::PlayerIsToking>(player)->value);
  const auto root = game.all<weapons::RemoteCigaretteViewmodel>().at(0);
  EXPECT_NEAR(game.world().get<engine::Transform>(root)->translation.y, 1.75f, 1e-4f);

  until(1.9);
  EXPECT_EQ(log.count("Spawned smoke effect for remote player PlayerId(7) (emit_duration: 0.125s)"),
            1u);
  EXPECT_TRUE(log.contains("Remote player PlayerId(7) smoke stopped (duration 0.125s reached)"));
  EXPECT_EQ(game.all<weapons::RemoteSmokeEffect>().size(), 1u);  // fading

  until(3.4);
  EXPECT_EQ(log.count("Remote player PlayerId(7) toke too short (0.2s) - skipping smoke effect"),
            1u);
  EXPECT_FALSE(game.world().get<client::gameplay::player::PlayerIsToking>(player)->value);

  until(4.5);
  EXPECT_TRUE(log.contains("Player PlayerId(7) left, stopping their smoke effect"));
  EXPECT_TRUE(log.contains("Despawned cigarette viewmodel for remote player PlayerId(7)"));
  const auto& remote = game.world().resource<weapons::RemoteCigaretteState>();
  EXPECT_TRUE(remote.smoke_effects.empty());
  EXPECT_TRUE(remote.handled_exhales.empty());
  ASSERT_EQ(remote.fading_smoke.size(), 2u);  // the short exhale's emitter still fades too
  EXPECT_FALSE(game.world()
                   .get<engine::render::ParticleEffectInstance>(remote.fading_smoke[1].emitter)
                   ->spawning);

  until(11.2);
  EXPECT_TRUE(game.all<weapons::RemoteSmokeEffect>().empty());
  EXPECT_EQ(log.count("Cleaned up faded remote smoke effect"), 2u);
}

// A server flipping a smoker's exhale on and off every other frame and announcing a flick every
// frame: the fading emitters and the remote flakes stay within their bounds.
TEST(RemoteSmoke, AFloodingServerLeavesBoundedSmokeAndAsh) {
  std::string scenario{test::kFlatGroundGame};
  scenario += R"(
0 join id=7 name=Rex pos=3,1,0
0.5 cigarette player=7 action=exhale toke=4 every=0.033
0.516 cigarette player=7 action=stop every=0.033
0.5 cigarette player=7 action=flick every=0.016
)";
  GameDriver game(scenario);
  game.join();
  game.frames(3 * 60);
  const auto& remote = game.world().resource<weapons::RemoteCigaretteState>();
  EXPECT_EQ(remote.fading_smoke.size(), weapons::kFadingSmokeKept);
  EXPECT_LE(game.all<weapons::RemoteSmokeEffect>().size(), weapons::kFadingSmokeKept + 1);
  const std::size_t flakes = game.all<weapons::RemoteAshParticle>().size();
  EXPECT_GT(flakes, weapons::kMaxRemoteAshFlakes - 5);
  EXPECT_LE(flakes, weapons::kMaxRemoteAshFlakes);
}

}  // namespace
