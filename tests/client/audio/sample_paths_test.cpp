// Where the collision, footstep and UI sounds are loaded from: a misspelt path would silence a
// whole set without any other test noticing.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "tests/client/audio/game_audio_app.hpp"

namespace client::audio {
namespace {

// Each name with the numbers 1 to `count`, then ".ogg".
struct Numbered {
  const char* name;
  int count;
};

// The order of the result matters, as it is compared whole with the order the handles are stored
// in: files as given, then numbers rising from 1. {"metal/metal_box_impact_hard", 3} gives
// metal/metal_box_impact_hard1.ogg to metal/metal_box_impact_hard3.ogg, each below `folder`. A
// count of 0 adds nothing.
std::vector<std::string> paths(const std::string& folder, const std::vector<Numbered>& files) {
  std::vector<std::string> out;
  for (const Numbered& file : files)
    for (int n = 1; n <= file.count; ++n)
      out.push_back(fmt::format("{}{}{}.ogg", folder, file.name, n));
  return out;
}

TEST(SoundSamples, EveryPathIsTheListedOne) {
  test::GameAudioApp game;
  engine::World& world = game.world();
  systems::StartupAssetState startup;
  // Nothing is downloaded here: the status is marked finished by hand before the world gets it,
  // because UI sounds are set up only once the startup download has ended.
  startup.shared_status->value.finished = true;
  world.insert_resource(std::move(startup));
  setup_collision_sounds(world);
  setup_footsteps(world);
  setup_ui_sounds_deferred(world);
  // Applies anything the setup functions queued as commands, since the resources are read right
  // after and no frame runs in between.
  world.flush();

  const auto& server = world.resource<engine::assets::AssetServer>();
  // A handle gives its path without the file being loaded, so no sound files are needed. One
  // without a path becomes "?", which matches no listed path and shows up in the comparison.
  auto loaded = [&](const std::vector<engine::audio::SampleHandle>& handles) {
    std::vector<std::string> out;
    for (const auto& handle : handles)
      out.push_back(server.path_of(handle.untyped()).value_or("?"));
    return out;
  };

  const std::string physics = "cache://sound/physics/";
  struct Set {
    const char* name;
    std::vector<Numbered> hard, soft;
  };
  // Compared by index with CollisionSounds::sets, so the materials must stand in the same order
  // there; the names only label a failure.
  const std::vector<Set> sets = {
      {"metal",
       {{"metal/metal_box_impact_hard", 3},
        {"metal/metal_barrel_impact_hard", 3},
        {"metal/metal_canister_impact_hard", 3}},
       {{"metal/metal_box_impact_soft", 3},
        {"metal/metal_barrel_impact_soft", 3},
        {"metal/metal_canister_impact_soft", 3}}},
      {"wood",
       {{"wood/wood_box_impact_hard", 6},
        {"wood/wood_crate_impact_hard", 3},
        {"wood/wood_plank_impact_hard", 3}},
       {{"wood/wood_box_impact_soft", 3},
        {"wood/wood_crate_impact_soft", 3},
        {"wood/wood_plank_impact_soft", 3},
        {"wood/wood_solid_impact_soft", 3}}},
      {"concrete",
       {{"concrete/concrete_impact_hard", 3},
        {"concrete/concrete_block_impact_hard", 3},
        {"concrete/rock_impact_hard", 4}},
       {{"concrete/concrete_impact_soft", 3}, {"concrete/rock_impact_soft", 3}}},
      {"glass",
       {{"glass/glass_impact_hard", 3},
        {"glass/glass_sheet_impact_hard", 3},
        {"glass/glass_bottle_impact_hard", 3}},
       {{"glass/glass_impact_soft", 3}, {"glass/glass_sheet_impact_soft", 3}}},
      {"cardboard",
       {{"cardboard/cardboard_box_impact_hard", 7}},
       {{"cardboard/cardboard_box_impact_soft", 7}}},
  };
  const auto& collision = world.resource<CollisionSounds>();
  // A different number of sets must end the test here, as the loop indexes both lists with the
  // same i.
  ASSERT_EQ(collision.sets.size(), sets.size());
  std::size_t files = 0;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(loaded(collision.sets[i].hard), paths(physics, sets[i].hard)) << sets[i].name;
    EXPECT_EQ(loaded(collision.sets[i].soft), paths(physics, sets[i].soft)) << sets[i].name;
    files += collision.sets[i].hard.size() + collision.sets[i].soft.size();
  }
  // 18 metal, 24 wood, 16 concrete, 15 glass and 14 cardboard files.
  EXPECT_EQ(files, 87u);

  const std::vector<const char*> surfaces = {"concrete", "metal", "metalgrate", "wood",
                                             "tile",     "grass", "slosh"};
  const auto& footsteps = world.resource<FootstepSounds>();
  ASSERT_EQ(footsteps.lists.size(), surfaces.size());
  // The position in `surfaces` is the index into `lists`; concrete stands for concrete1.ogg to
  // concrete4.ogg.
  for (std::size_t i = 0; i < surfaces.size(); ++i)
    EXPECT_EQ(loaded(footsteps.lists[i]),
              paths("cache://sound/player/footsteps/", {{surfaces[i], 4}}))
        << surfaces[i];

  const auto& ui = world.resource<UiSounds>();
  EXPECT_EQ(
      loaded({ui.click_sound, ui.hover_sound, ui.return_sound}),
      (std::vector<std::string>{"cache://sound/ui/ui_click.ogg", "cache://sound/ui/ui_hover.ogg",
                                "cache://sound/ui/ui_return.ogg"}));
}

}  // namespace
}  // namespace client::audio
