// The run conditions of the game's input systems, as the client registers them: which of them
// run while the chat or the spawn menu is open, and when a click captures the cursor.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/app/diagnostics.hpp"
#include "engine/app/system.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/gameplay/physgun.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/toolgun.hpp"
#include "src/bin/client/gameplay/weapon_selector.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "tests/client/game/game_driver.hpp"

namespace client {
namespace {

using engine::input::ButtonInput;
using engine::input::MouseButton;
using gameplay::weapons::Weapon;
using test::GameDriver;

// Labels for the watched systems, used both in the expected sets and in what ran() returns.
constexpr char kPhysgunInput[] = "physgun input";
constexpr char kGameplayInput[] = "interact and tool gun";
constexpr char kWeaponInput[] = "weapon selector";
constexpr char kMouseLook[] = "mouse look";
constexpr char kCapture[] = "capture cursor";

// Which of the watched systems ran in the last frame, from the frame-time diagnostics.
std::set<std::string> ran(GameDriver& game) {
  // Maps each system's function name, as the diagnostics report it, to its label. The interact and
  // tool gun systems share one label, so it appears when either of them ran, and the set cannot
  // tell which.
  static const std::map<std::string_view, const char*> watched = {
      {engine::detail::function_name<&gameplay::physgun::handle_physgun_input>(), kPhysgunInput},
      {engine::detail::function_name<&gameplay::input::handle_interact_input>(), kGameplayInput},
      {engine::detail::function_name<&gameplay::weapons::handle_toolgun_input>(), kGameplayInput},
      {engine::detail::function_name<&gameplay::weapons::handle_weapon_input>(), kWeaponInput},
      {engine::detail::function_name<&gameplay::input::handle_mouse_look>(), kMouseLook},
      {engine::detail::function_name<&gameplay::input::capture_cursor>(), kCapture},
  };
  std::set<std::string> names;
  // Systems outside the map are passed over, so the result holds only watched labels and can be
  // compared with a case's set directly.
  for (const engine::SystemTime& time : game.world().resource<engine::SystemTimes>().last_frame)
    if (auto found = watched.find(time.name); found != watched.end()) names.insert(found->second);
  return names;
}

TEST(GameInputConditions, ChatSpawnMenuAndPhysicsGun) {
  struct Case {
    bool chat_open, spawn_menu_open;
    Weapon weapon;
    std::set<std::string> ran;
  };
  // The weapon selector runs in every row. An open chat stops all the others, with or without the
  // spawn menu; the spawn menu alone stops the physics gun, interact and tool gun but leaves mouse
  // look. Physics gun input also needs that weapon in hand, which is the only difference between
  // the first two rows.
  const Case cases[] = {
      {false, false, Weapon::Physgun, {kPhysgunInput, kGameplayInput, kWeaponInput, kMouseLook}},
      {false, false, Weapon::Toolgun, {kGameplayInput, kWeaponInput, kMouseLook}},
      {true, false, Weapon::Physgun, {kWeaponInput}},
      {true, false, Weapon::Toolgun, {kWeaponInput}},
      {false, true, Weapon::Physgun, {kWeaponInput, kMouseLook}},
      {false, true, Weapon::Camera, {kWeaponInput, kMouseLook}},
      {true, true, Weapon::Cigarette, {kWeaponInput}},
  };
  // One game serves all rows; each row sets all three resources, so nothing carries over from the
  // row before.
  GameDriver game(test::kFlatGroundGame);
  game.join();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chat " << c.chat_open << ", spawn menu "
                                    << c.spawn_menu_open << ", weapon " << int(c.weapon));
    auto& world = game.world();
    world.resource_mut<ui::chat::ChatState>()->is_open = c.chat_open;
    world.resource_mut<ui::spawnmenu::SpawnMenuState>()->is_open = c.spawn_menu_open;
    world.resource_mut<gameplay::weapons::WeaponState>()->current = c.weapon;
    game.frame();
    EXPECT_EQ(ran(game), c.ran);
  }
  // Back in the menu, none of them runs.
  game.leave();
  // A whole frame outside the game, so that the times read below are not those of the last frame
  // in it.
  game.frame();
  EXPECT_TRUE(ran(game).empty());
}

TEST(CursorCapture, OnlyAFreshLeftClickMeantForTheWorld) {
  GameDriver game(test::kFlatGroundGame);
  game.join();
  auto& world = game.world();
  // With the tool gun in hand, the held-object check further down shows that a held object alone
  // blocks the capture, whatever the current weapon.
  world.resource_mut<gameplay::weapons::WeaponState>()->current = Weapon::Toolgun;
  const engine::Entity button =
      world.spawn(engine::ui::Node{.width = engine::ui::px(100), .height = engine::ui::px(100)},
                  engine::ui::Button{});
  // Lays the button out, as the click at the end aims at its computed middle.
  game.frame();
  // Tells whether the capture ran in the frame of the press. It then checks that holding the
  // button does not run it again, and lets go for a frame so that the next call starts with a
  // fresh press.
  auto click_captures = [&](MouseButton mouse) {
    world.resource_mut<ButtonInput<MouseButton>>()->press(mouse);
    game.frame();
    const bool captured = ran(game).contains(kCapture);
    game.frame();  // held down into the next frame is no new click
    EXPECT_FALSE(ran(game).contains(kCapture));
    world.resource_mut<ButtonInput<MouseButton>>()->release(mouse);
    game.frame();
    return captured;
  };
  auto release = [&] {
    gameplay::input::release_cursor(world);
    game.frame();
  };

  release();
  EXPECT_TRUE(click_captures(MouseButton::Left)) << "a left click into the world";
  EXPECT_TRUE(world.resource<CursorLocked>().value);
  // Relies on the click above having captured the cursor, so these checks must keep their order.
  EXPECT_FALSE(click_captures(MouseButton::Left)) << "while captured already";
  // Frees the cursor again, so that only the choice of button can keep the next two clicks from
  // capturing.
  release();
  EXPECT_FALSE(click_captures(MouseButton::Right));
  EXPECT_FALSE(click_captures(MouseButton::Middle));
  // The cursor is still free and the button is the left one, so the held object is the only thing
  // that can stop this click.
  world.resource_mut<gameplay::physgun::PhysgunState>()->held_object =
      quarvel::protocol::WorldObjectId{3};
  EXPECT_FALSE(click_captures(MouseButton::Left)) << "while the physics gun holds an object";
  // Cleared before the last check, or the held object would stop that click too and the button
  // would prove nothing.
  world.resource_mut<gameplay::physgun::PhysgunState>()->held_object.reset();
  release();
  game.client.click(button);
  // The click covers a press frame and a release frame, and ran() would see only the second, so
  // the lock itself is checked.
  EXPECT_FALSE(world.resource<CursorLocked>().value) << "a click on a button";
}

}  // namespace
}  // namespace client
