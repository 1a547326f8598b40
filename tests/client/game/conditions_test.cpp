#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ui/interaction.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "tests/support/harness/harness.hpp"

namespace client {
namespace {

using engine::input::ButtonInput;
using engine::input::MouseButton;
using gameplay::weapons::Weapon;

// Which stub systems ran in the last frame.
struct Ran {
  std::set<std::string> names;
};

template <const char* Name>
void stub(engine::World& world) {
  world.resource_mut<Ran>()->names.insert(Name);
}

constexpr char kPhysgunInput[] = "physgun input";
constexpr char kBeam[] = "physgun beam";
constexpr char kGameplayInput[] = "interact, tool gun, camera, cigarette";
constexpr char kWeaponInput[] = "weapon selector";
constexpr char kCapture[] = "capture cursor";

// The game's input rows, with stubs in place of the systems they gate.
struct GameInput {
  explicit GameInput(AppState state = AppState::InGame) {
    app.init_state(state);
    app.init_resource<Ran>();
    app.init_resource<ui::chat::ChatState>();
    app.init_resource<ui::spawnmenu::SpawnMenuState>();
    app.init_resource<gameplay::weapons::WeaponState>();
    app.init_resource<gameplay::physgun::PhysgunState>();
    app.init_resource<CursorLocked>();
    app.init_resource<ButtonInput<MouseButton>>();
    const auto in_game = engine::in_state(AppState::InGame);
    app.add_systems(
        engine::Update,
        engine::group({engine::system<stub<kPhysgunInput>>().run_if(physgun_input_condition()),
                       engine::system<stub<kBeam>>().run_if(
                           engine::condition<gameplay::weapons::is_physgun_equipped>()),
                       engine::system<stub<kGameplayInput>>().run_if(gameplay_input_condition()),
                       engine::system<stub<kWeaponInput>>()})
            .run_if(in_game));
    app.add_systems(
        engine::Update,
        engine::system<stub<kCapture>>().run_if(cursor_capture_condition()).run_if(in_game));
  }

  std::set<std::string> frame() {
    app.world().resource_mut<Ran>()->names.clear();
    app.update();
    app.world().resource_mut<ButtonInput<MouseButton>>()->clear();
    return app.world().resource<Ran>().names;
  }

  test::HeadlessApp app;
};

TEST(GameInputConditions, ChatSpawnMenuAndPhysicsGun) {
  struct Case {
    bool chat_open, spawn_menu_open;
    Weapon weapon;
    std::set<std::string> ran;
  };
  const Case cases[] = {
      {false, false, Weapon::Physgun, {kPhysgunInput, kBeam, kGameplayInput, kWeaponInput}},
      {false, false, Weapon::Toolgun, {kGameplayInput, kWeaponInput}},
      {true, false, Weapon::Physgun, {kBeam, kWeaponInput}},
      {true, false, Weapon::Toolgun, {kWeaponInput}},
      {false, true, Weapon::Physgun, {kBeam, kWeaponInput}},
      {false, true, Weapon::Camera, {kWeaponInput}},
      {true, true, Weapon::Physgun, {kBeam, kWeaponInput}},
      {true, true, Weapon::Cigarette, {kWeaponInput}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chat " << c.chat_open << ", spawn menu "
                                    << c.spawn_menu_open << ", weapon " << int(c.weapon));
    GameInput game;
    auto& world = game.app.world();
    world.resource_mut<ui::chat::ChatState>()->is_open = c.chat_open;
    world.resource_mut<ui::spawnmenu::SpawnMenuState>()->is_open = c.spawn_menu_open;
    world.resource_mut<gameplay::weapons::WeaponState>()->current = c.weapon;
    EXPECT_EQ(game.frame(), c.ran);
  }
}

TEST(GameInputConditions, NoneRunOutsideTheGame) {
  GameInput game(AppState::MainMenu);
  game.app.world().resource_mut<ButtonInput<MouseButton>>()->press(MouseButton::Left);
  EXPECT_TRUE(game.frame().empty());
}

TEST(CursorCapture, OnlyAFreshLeftClickMeantForTheWorld) {
  struct Case {
    const char* name;
    MouseButton button;
    bool button_hovered, button_pressed, holding, locked, captures;
  };
  const Case cases[] = {
      {"left click into the world", MouseButton::Left, false, false, false, false, true},
      {"on a hovered button", MouseButton::Left, true, false, false, false, false},
      {"on a pressed button", MouseButton::Left, false, true, false, false, false},
      {"while the physics gun holds an object", MouseButton::Left, false, false, true, false,
       false},
      {"while already captured", MouseButton::Left, false, false, false, true, false},
      {"right click", MouseButton::Right, false, false, false, false, false},
      {"middle click", MouseButton::Middle, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInput game;
    auto& world = game.app.world();
    if (c.button_hovered) world.spawn(engine::ui::Interaction::hovered());
    if (c.button_pressed) world.spawn(engine::ui::Interaction::pressed());
    if (c.holding)
      world.resource_mut<gameplay::physgun::PhysgunState>()->held_object =
          quarvel::protocol::WorldObjectId{3};
    world.resource_mut<CursorLocked>()->value = c.locked;
    world.resource_mut<ButtonInput<MouseButton>>()->press(c.button);
    EXPECT_EQ(game.frame().contains(kCapture), c.captures);
    // Held down into the next frame is no new click.
    EXPECT_FALSE(game.frame().contains(kCapture));
  }
}

}  // namespace
}  // namespace client
