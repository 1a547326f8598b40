// The weapon selector and the camera's zoom in a joined game, case by case from a fresh
// selection, with the selector's sounds served in the startup pack.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/assets/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_sounds.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/zip_builder.hpp"

namespace {

namespace weapons = client::gameplay::weapons;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using weapons::Weapon;

// One input of a case: a digit key, a wheel turn (lines), a left click, or a pause in seconds.
struct Digit {
  // From 1 to 6: the number less one is the index into the key table, with no check of the range.
  int n;
};
struct Wheel {
  // Positive is a notch up, negative a notch down.
  float lines;
};
struct Click {};
struct Wait {
  double seconds;
};
struct Key {
  KeyCode code;
  // Keys that are down during the press, such as Ctrl for an undo.
  std::vector<KeyCode> held;
};
using Step = std::variant<Digit, Wheel, Click, Wait, Key>;

constexpr KeyCode kDigits[] = {KeyCode::Digit1, KeyCode::Digit2, KeyCode::Digit3,
                               KeyCode::Digit4, KeyCode::Digit5, KeyCode::Digit6};

// Builds a pack entry under the sound folder from a generated 0.3 s tone. The size is passed along
// with the pointer because the data is binary and may contain zero bytes, at which a plain C
// string would end.
test::ZipEntry tone(const std::string& name) {
  const std::vector<std::byte> ogg = test::tone_ogg(0.3);
  return {.name = "sound/" + name,
          .data = std::string(reinterpret_cast<const char*>(ogg.data()), ogg.size())};
}

// A joined game with the cursor captured; the weapon sounds are in the cache.
struct Game {
  explicit Game(std::string_view scenario = test::kFlatGroundGame)
      : game(scenario, false,
             test::StartupFiles{
                 {"weapons.zip",
                  test::build_zip({tone("buttons/button15.ogg"), tone("buttons/button17.ogg"),
                                   tone("common/wpn_moveselect.ogg"), tone("common/wpn_select.ogg"),
                                   tone("common/wpn_denyselect.ogg")})}}) {
    // The status is shared with the loading work, so the wait below takes a new snapshot each time
    // it checks.
    const auto& shared = *game.world().resource<client::systems::StartupAssetState>().shared_status;
    // The join comes only after the startup files are finished, so the game does not begin while
    // the sounds are still being unpacked.
    EXPECT_TRUE(game.settle([&] { return shared.snapshot().finished; }));
    game.join();
    // The selector takes no input while the cursor is free, so without this the digits and wheel
    // turns of the tests would do nothing.
    game.world().resource_mut<client::CursorLocked>()->value = true;
    game.frame();
  }

  // Runs `step`; the sample players it started, by volume, land in `sounds`.
  void run(const Step& step) {
    // New sounds are found by comparing the players before and after the step. One that both
    // started and vanished within the same step would not be recorded, which matters for long
    // pauses.
    auto before = players();
    if (const auto* digit = std::get_if<Digit>(&step)) {
      game.client.press(kDigits[digit->n - 1]);
    } else if (const auto* wheel = std::get_if<Wheel>(&step)) {
      game.world().write_message(engine::input::MouseWheel{.y = wheel->lines});
      game.frame();
    } else if (const auto* key = std::get_if<Key>(&step)) {
      game.client.press(key->code, key->held);
    } else if (std::holds_alternative<Click>(step)) {
      game.world().resource_mut<ButtonInput<MouseButton>>()->press(MouseButton::Left);
      game.frame();
      // The release gets no frame of its own; the game sees it in the next step's frame.
      game.world().resource_mut<ButtonInput<MouseButton>>()->release(MouseButton::Left);
    } else {
      // Pauses are counted at 60 frames a second and the fraction is cut off: 2.1 s is 126 frames,
      // and 0.02 s is 1.2, so a single frame.
      game.frames(static_cast<int>(std::get<Wait>(step).seconds * 60));
    }
    for (engine::Entity entity : players())
      if (!before.contains(entity)) {
        const auto* player = game.world().get<engine::audio::SamplePlayer>(entity);
        const auto* volume = game.world().get<engine::audio::VolumeNode>(entity);
        // A player without a volume node is recorded at 1, full volume, so it can't pass for one
        // of the quiet weapon sounds.
        sounds.push_back({player->sample, volume ? volume->volume.value() : 1.0f});
      }
  }

  std::set<engine::Entity> players() {
    std::set<engine::Entity> found;
    for (engine::Entity e : game.all<engine::audio::SamplePlayer>()) found.insert(e);
    return found;
  }

  const weapons::WeaponState& state() { return game.world().resource<weapons::WeaponState>(); }

  float fov_degrees() {
    const auto camera = game.all<client::MainCamera>().at(0);
    const auto& projection = game.world().get<engine::render::Camera3d>(camera)->projection;
    // The projection keeps its angle in radians, while the tests compare degrees. The variant
    // access throws if the camera is not a perspective one.
    return std::get<engine::render::PerspectiveProjection>(projection).fov /
           client::kDegreesToRadians;
  }

  test::GameDriver game;
  std::vector<std::pair<engine::audio::SampleHandle, float>> sounds;
};

TEST(WeaponSelector, DigitsAndWheelHighlightAClickEquipsAndTheSelectorHidesAfterTwoSeconds) {
  // The highlighted weapon is kept apart from the equipped one. In each case it is set just while
  // the selector is open; a click or the timeout clears it, and only the click changes what is
  // equipped.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<Weapon> pending;
    Weapon current;
    bool open;
    int switch_sounds, confirm_sounds;
  };
  // The expected switch sounds equal the number of steps that move the highlight: two wheel turns
  // and one 6 make 3. Keys for empty slots, and a click with the selector closed, make no sound.
  // The last two cases bracket the hiding time with 2.1 s and 1.9 s.
  const std::vector<Case> cases = {
      {"2 to 5 hold nothing",
       {Digit{2}, Digit{3}, Digit{4}, Digit{5}},
       {},
       Weapon::Physgun,
       false,
       0,
       0},
      {"1 from the physics gun: the cigarette",
       {Digit{1}},
       Weapon::Cigarette,
       Weapon::Physgun,
       true,
       1,
       0},
      {"1 twice: back to the physics gun",
       {Digit{1}, Digit{1}},
       Weapon::Physgun,
       Weapon::Physgun,
       true,
       2,
       0},
      {"1 and a click equips the cigarette",
       {Digit{1}, Click{}},
       {},
       Weapon::Cigarette,
       false,
       1,
       1},
      {"a click with the selector closed", {Click{}}, {}, Weapon::Physgun, false, 0, 0},
      {"the wheel down twice, then 6: the camera again",
       {Wheel{-1}, Wheel{-1}, Digit{6}},
       Weapon::Camera,
       Weapon::Physgun,
       true,
       3,
       0},
      {"... and 6 once more: the tool gun",
       {Wheel{-1}, Wheel{-1}, Digit{6}, Digit{6}},
       Weapon::Toolgun,
       Weapon::Physgun,
       true,
       4,
       0},
      {"a notch up from the physics gun: the cigarette",
       {Wheel{1}},
       Weapon::Cigarette,
       Weapon::Physgun,
       true,
       1,
       0},
      {"up, then down: the physics gun",
       {Wheel{1}, Wheel{-1}},
       Weapon::Physgun,
       Weapon::Physgun,
       true,
       2,
       0},
      {"left alone for 2 s: closed, nothing equipped",
       {Digit{6}, Wait{2.1}},
       {},
       Weapon::Physgun,
       false,
       1,
       0},
      {"still open after 1.9 s",
       {Digit{6}, Wait{1.9}},
       Weapon::Toolgun,
       Weapon::Physgun,
       true,
       1,
       0},
  };
  // One joined game serves all the cases, so the weapon state is put back to its defaults before
  // each.
  Game game;
  const auto sounds = game.game.world().resource<weapons::WeaponSounds>();
  for (const Case& c : cases) {
    *game.game.world().resource_mut<weapons::WeaponState>() = {};
    // Players from earlier cases may still exist, but each step records only those it started, so
    // emptying the list is enough to begin the counts at zero.
    game.sounds.clear();
    for (const Step& step : c.steps) game.run(step);
    EXPECT_EQ(game.state().pending, c.pending) << c.name;
    EXPECT_EQ(game.state().current, c.current) << c.name;
    EXPECT_EQ(game.state().selector_open, c.open) << c.name;
    int switches = 0, confirms = 0;
    for (const auto& [sample, volume] : game.sounds) {
      // Sample and volume must both match. A sound at another volume is not counted, and the case
      // then fails on the number.
      if (sample == sounds.switch_sound && volume == 0.01f) ++switches;
      if (sample == sounds.confirm_sound && volume == 0.015f) ++confirms;
    }
    EXPECT_EQ(switches, c.switch_sounds) << c.name;
    EXPECT_EQ(confirms, c.confirm_sounds) << c.name;
  }
  // The sounds come from the cache.
  const auto& server = game.game.world().resource<engine::assets::AssetServer>();
  // The handles can be compared before their data has arrived, so the counts above prove nothing
  // about loading; this waits until both are really loaded.
  EXPECT_TRUE(game.game.settle([&] {
    return server.load_state(sounds.switch_sound) == engine::assets::LoadState::Loaded &&
           server.load_state(sounds.confirm_sound) == engine::assets::LoadState::Loaded;
  }));
}

TEST(WeaponSelector, TakesNoInputWhileTheCursorIsFreeTheSpawnMenuIsOpenOrAnObjectIsHeld) {
  Game game;
  auto& world = game.game.world();
  // Each blocker can be switched on and off, so the same steps run under all three. The first
  // inverts its flag because the resource says that the cursor is locked, not that it is free.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> blockers = {
      {"cursor free", [&](bool on) { world.resource_mut<client::CursorLocked>()->value = !on; }},
      {"spawn menu",
       [&](bool on) { world.resource_mut<client::ui::spawnmenu::SpawnMenuState>()->is_open = on; }},
      {"held object",
       [&](bool on) {
         world.resource_mut<client::gameplay::physgun::PhysgunState>()->held_object =
             on ? std::optional(quarvel::protocol::WorldObjectId{1}) : std::nullopt;
       }},
  };
  for (const auto& [name, block] : blockers) {
    *world.resource_mut<weapons::WeaponState>() = {};
    // The selector is opened before the block begins, so there is a highlight that leaked input
    // could move and an open panel that the timer could hide.
    game.run(Digit{6});
    block(true);
    game.run(Digit{6});
    game.run(Wheel{1});
    // Three seconds is longer than the two after which the selector hides by itself.
    game.run(Wait{3});
    // The second 6 was not seen, and the auto-hide waits too.
    EXPECT_EQ(game.state().pending, Weapon::Toolgun) << name;
    EXPECT_TRUE(game.state().selector_open) << name;
    block(false);
    // The selector closes within six frames of the block ending, so the blocked time does count
    // towards the two seconds; a paused timer would have kept it open far longer.
    game.run(Wait{0.1});
    EXPECT_FALSE(game.state().selector_open) << name;
  }
}

TEST(ToolgunSounds, RemovingUndoingAndWeldingEachPlayTheirSound) {
  // A crate straight ahead of the view.
  Game game(R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=0,1.7,-4
0 snapshot spawn=0,1.2575,0
0 joined
)");
  auto& world = game.game.world();
  const auto sounds = world.resource<weapons::ToolgunSounds>();
  // Requires exactly one new sound since the last check, with this sample and volume, then clears
  // the list so that the next action is judged by itself. A stray extra sound fails it too.
  auto played = [&](const engine::audio::SampleHandle& sample, float volume) {
    const bool found = game.sounds.size() == 1 && game.sounds[0].first == sample &&
                       game.sounds[0].second == volume;
    game.sounds.clear();
    return found;
  };
  *world.resource_mut<weapons::WeaponState>() = {.current = Weapon::Toolgun,
                                                 .toolgun_mode = weapons::ToolgunMode::Remover};
  // The state was set directly, so a few frames pass before the click to let the game take up the
  // tool gun. A sound started here would make the next check fail.
  game.run(Wait{0.05});
  game.run(Click{});
  EXPECT_TRUE(played(sounds.moveselect_sound, 0.02f));
  // This depends on the removal just before: without it the undo list would be empty and there
  // would be nothing to bring back.
  game.run(Key{KeyCode::KeyZ, {KeyCode::ControlLeft}});
  EXPECT_TRUE(played(sounds.select_sound, 0.15f));
  world.resource_mut<weapons::WeaponState>()->toolgun_mode = weapons::ToolgunMode::Weld;
  // The first object is filled in with an id other than the crate's 1, so a single click counts as
  // the second one and completes the weld.
  world.resource_mut<weapons::WeaponState>()->weld_first = quarvel::protocol::WorldObjectId{9};
  game.run(Click{});
  EXPECT_TRUE(played(sounds.denyselect_sound, 0.02f));
  const auto& server = world.resource<engine::assets::AssetServer>();
  EXPECT_TRUE(game.game.settle([&] {
    for (const auto* sample :
         {&sounds.moveselect_sound, &sounds.select_sound, &sounds.denyselect_sound})
      if (server.load_state(*sample) != engine::assets::LoadState::Loaded) return false;
    return true;
  }));
}

TEST(CameraTool, TheWheelZoomsOnlyWithTheRightButtonHeldAndRResets) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool right_held;
    float fov;
    bool selector_open;
  };
  // The view starts at 20 degrees and a notch is worth 3: five up give 20 - 15 = 5, the lower
  // bound, and twenty down from there give 5 + 60 = 65. Twenty-five down would be 80 and stop at
  // 70.
  const std::vector<Case> cases = {
      {"five notches up: 5 degrees", {Wheel{5}}, true, 5, false},
      {"further notches stay at 5", {Wheel{5}, Wheel{3}}, true, 5, false},
      {"twenty down from 5: 65", {Wheel{5}, Wheel{-20}}, true, 65, false},
      {"further down stops at 70", {Wheel{5}, Wheel{-25}}, true, 70, false},
      {"without the button the selector takes the wheel", {Wheel{1}}, false, 20, true},
  };
  Game game;
  auto& world = game.game.world();
  auto& mouse = *world.resource_mut<ButtonInput<MouseButton>>();
  for (const Case& c : cases) {
    *world.resource_mut<weapons::WeaponState>() = {.current = Weapon::Camera};
    *world.resource_mut<weapons::CameraToolState>() = {};
    // A few frames let the camera weapon set its starting view, so each case begins from a checked
    // 20 degrees.
    game.run(Wait{0.05});
    EXPECT_NEAR(game.fov_degrees(), 20.0f, 1e-4f) << c.name;
    if (c.right_held) {
      mouse.press(MouseButton::Right);
      // One frame with the button down comes before the wheel, so the zoom is already on when the
      // notches arrive.
      game.run(Wait{0.02});
    }
    for (const Step& step : c.steps) game.run(step);
    EXPECT_NEAR(game.fov_degrees(), c.fov, 1e-4f) << c.name;
    EXPECT_EQ(game.state().selector_open, c.selector_open) << c.name;
    // The button input outlives the case, so it is released and given a frame; otherwise the next
    // case would start with the zoom still on.
    mouse.release(MouseButton::Right);
    game.run(Wait{0.02});
  }

  // R resets while the button is held, and zooming stays off until it is pressed again.
  mouse.press(MouseButton::Right);
  // Here the press and the wheel fall in the same frame and the notches already count: 20 - 2 * 3
  // = 14.
  game.run(Wheel{2});
  EXPECT_NEAR(game.fov_degrees(), 14.0f, 1e-4f);
  game.game.client.press(KeyCode::KeyR);
  EXPECT_NEAR(game.fov_degrees(), 20.0f, 1e-4f);
  // The button is still down, so if R had only reset the angle, these two notches would bring it
  // to 14 again.
  game.run(Wheel{2});
  EXPECT_NEAR(game.fov_degrees(), 20.0f, 1e-4f);
  mouse.release(MouseButton::Right);
  game.run(Wait{0.02});

  // Pressed and released within one frame: no zoom.
  mouse.press(MouseButton::Right);
  mouse.release(MouseButton::Right);
  // In this frame the button counts as just pressed but is no longer down. Starting a zoom on the
  // press alone would leave it on with no release to follow.
  game.run(Wait{0.02});
  EXPECT_FALSE(world.resource<weapons::CameraToolState>().zooming);

  // The spawn menu equips the tool gun while the cursor is free: the settings' view returns.
  world.resource_mut<client::CursorLocked>()->value = false;
  // The weapon is set without the selector, so the view has to be restored by noticing the change
  // itself, even while the cursor is free and weapon input is ignored.
  world.resource_mut<weapons::WeaponState>()->current = Weapon::Toolgun;
  game.run(Wait{0.02});
  EXPECT_NEAR(game.fov_degrees(), 70.0f, 1e-4f);
}

}  // namespace
