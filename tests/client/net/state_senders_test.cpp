/*
 * Runs a whole client against a test server and checks what the client sends: player state updates
 * and window focus messages. GameDriver joins the two, the tests advance them frame by frame, and
 * sent() then reads the decoded messages back from the server's transport. That record covers the
 * whole session, so a test either subtracts what was there before, looks at the last entry or
 * compares the full sequence.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/window/input.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/protocol/ids.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

namespace protocol = quarvel::protocol;
using protocol::ClientMessage;
using test::GameDriver;

// What the server decoded of this client's messages of kind M, oldest first, with channels.
template <class M>
std::vector<std::pair<M, std::uint8_t>> sent(GameDriver& game) {
  // Entries without a decoded message are skipped. Matches are copied out, so the result stays
  // valid while the game runs on.
  std::vector<std::pair<M, std::uint8_t>> found;
  for (const auto& received : game.server.transport().received()) {
    if (!received.message) continue;
    if (const auto* m = std::get_if<M>(&received.message->value)) {
      found.emplace_back(*m, received.channel);
    }
  }
  return found;
}

// Client frames of `frame` for `seconds`, the server ticking alongside.
void play(GameDriver& game, engine::Duration frame, double seconds) {
  // The cast drops any part of a frame: 2 s of 33.333 ms frames gives 60.0006 and so 60 frames. A
  // time shorter than one frame plays none.
  const int frames = static_cast<int>(seconds / std::chrono::duration<double>(frame).count());
  for (int i = 0; i < frames; ++i) {
    game.app.update_by(frame);
    game.server.step(frame);
  }
}

TEST(PlayerStateSender, SixtyUpdatesASecondWhateverTheFrameRate) {
  // About 30 and 120 frames a second, either side of the 60 updates wanted. A sender tied to the
  // frame would give about 60 or 240 messages in the two seconds instead of 120.
  for (auto frame : {engine::Duration(std::chrono::microseconds(33'333)),
                     engine::Duration(std::chrono::microseconds(8'333))}) {
    GameDriver game(test::kFlatGroundGame);
    game.join();
    game.frames(10);
    // Joining and the ten settling frames already produce updates, which must not count towards
    // the measured two seconds.
    const size_t before = sent<ClientMessage::PlayerStateUpdate>(game).size();
    play(game, frame, 2.0);
    const auto updates = sent<ClientMessage::PlayerStateUpdate>(game);
    EXPECT_NEAR(static_cast<double>(updates.size() - before), 120.0, 2.0)
        << std::chrono::duration<double, std::milli>(frame).count() << " ms frames";
    const auto& [last, channel] = updates.back();
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(last.state.id, *game.state().local_player_id);
    EXPECT_TRUE(last.state.grounded);
    EXPECT_EQ(last.state.equipped_weapon, protocol::EquippedWeapon::Physgun);
  }
}

TEST(PlayerStateSender, TheStateFollowsThePlayerAndItsView) {
  GameDriver game(test::kFlatGroundGame);
  game.join();
  game.frames(10);
  auto camera = game.all<client::MainCamera>().at(0);
  // Turned a quarter to the left and looking down a little: W walks towards -X.
  game.world().get_mut<engine::Transform>(camera)->rotation =
      glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0)) *
      glm::angleAxis(-0.3f, glm::vec3(1, 0, 0));
  game.world().resource_mut<client::gameplay::weapons::WeaponState>()->current =
      client::gameplay::weapons::Weapon::Cigarette;
  // No release follows, so the key stays down for the whole walk; the velocity check at the end
  // depends on that.
  game.world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>()->press(
      engine::input::KeyCode::KeyW);
  game.frames(60);

  auto player = game.all<protocol::LocalPlayer>().at(0);
  const glm::vec3 at = game.world().get<engine::Transform>(player)->translation;
  const auto state = sent<ClientMessage::PlayerStateUpdate>(game).back().first.state;
  EXPECT_LT(at.x, -5.0f);
  EXPECT_NEAR(at.z, 0.0f, 1e-3f);
  // At 10 units a second, one step of a sixtieth of a second covers about 0.167, which fits within
  // the 0.2 allowed.
  EXPECT_NEAR(state.position.x, at.x, 0.2f);  // the last one may be a step behind
  EXPECT_NEAR(state.velocity.x, -10.0f, 1e-3f);
  EXPECT_NEAR(state.velocity.y, 0.0f, 1e-6f);
  // The camera's rotation was built as yaw times pitch, and the message must give back the same
  // two angles separately.
  EXPECT_NEAR(state.yaw, glm::half_pi<float>(), 1e-5f);
  EXPECT_NEAR(state.look_pitch, -0.3f, 1e-5f);
  EXPECT_EQ(state.equipped_weapon, protocol::EquippedWeapon::Cigarette);

  // Without a camera the view is level and straight.
  game.world().despawn(camera);
  // Gives the sender time to send an update made after the camera was removed, so that the last
  // one is the one to inspect.
  game.frames(3);
  const auto blind = sent<ClientMessage::PlayerStateUpdate>(game).back().first.state;
  EXPECT_EQ(blind.yaw, 0.0f);
  EXPECT_EQ(blind.look_pitch, 0.0f);
}

// Each change is held 25 ms: at 240 frames a second that is six frames, more than a focus
// message lives, and the fixed step falls on a different one of them each time.
TEST(FocusSender, SendsTheRealFocusFirstThenEachChange) {
  for (auto frame : {engine::Duration(std::chrono::microseconds(16'667)),
                     engine::Duration(std::chrono::microseconds(4'167))}) {
    const double fps = 1.0 / std::chrono::duration<double>(frame).count();
    GameDriver game(test::kFlatGroundGame);
    engine::window::add_input_types(game.app);
    // Unfocused before joining, so a sender that simply assumed focus at the start would report
    // the wrong first value.
    game.world().resource_mut<engine::window::Window>()->focused = false;
    engine::log::Capture log;
    game.join();
    game.frames(5);
    // The second true repeats the first and must send nothing. With the initial false this leaves
    // five messages: false, true, false, true, false.
    for (bool focused : {true, true, false, true, false}) {
      // The window's state and the message announcing it are set together so that they agree.
      game.world().resource_mut<engine::window::Window>()->focused = focused;
      game.world().write_message(engine::window::WindowFocused{focused});
      play(game, frame, 0.025);
    }
    game.frames(3);

    std::vector<bool> values;
    for (const auto& [message, channel] : sent<ClientMessage::FocusState>(game)) {
      values.push_back(message.focused);
      EXPECT_EQ(channel, 0);
    }
    EXPECT_EQ(values, (std::vector<bool>{false, true, false, true, false})) << fps << " fps";
    int changes = 0;
    for (const auto& line : log.lines()) {
      if (line.target == "client::net::client" &&
          line.message.starts_with("Window focus changed: "))
        ++changes;
    }
    // One fewer than the messages sent: the initial focus is reported to the server but is not
    // logged as a change, though the capture was already running during the join.
    EXPECT_EQ(changes, 4) << fps << " fps";
  }
}

}  // namespace
