/*
 * Checks the text and the ring of dots shown while assets load. The text is first tested as a
 * plain function of a manager's state. Indicator then builds a small world with the manager, the
 * throbber state and the clock as resources; each frame() sets a time step and runs the text,
 * animation and visibility systems in that order. The test changes the manager between frames and
 * reads the outcome back from the components.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "engine/app/time.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"

namespace client::systems {
namespace {

using quarvel::protocol::AssetId;

AssetDownload download_of(std::string name, std::uint64_t received, std::uint64_t size) {
  AssetDownload download;
  download.file_name = std::move(name);
  download.received_bytes = received;
  download.expected_size = size;
  return download;
}

TEST(LoadingIndicator, TextNamesTheFileItsProgressAndWhatWaits) {
  struct Case {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> download;  // received, size
    std::vector<AssetId> queued;
    std::string text;
  };
  // Percentages are rounded, not cut: 2 of 3 is 66.7 and shows as 67. A size of 0 counts as
  // complete, which avoids a division by zero. The queue is counted as it stands, so the repeated
  // id makes three pending.
  const Case cases[] = {
      {std::nullopt, {}, "Loading..."},
      {std::nullopt, {AssetId{1}, AssetId{2}, AssetId{1}}, "Waiting... (3 pending)"},
      {std::pair{1u, 3u}, {AssetId{2}, AssetId{4}}, "chair.glb (33%) +2 more"},
      {std::pair{2u, 3u}, {}, "chair.glb (67%)"},
      {std::pair{0u, 0u}, {}, "chair.glb (100%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClientAssetManager manager;
    manager.needed_assets = c.queued;
    if (c.download)
      manager.current_download = download_of("chair.glb", c.download->first, c.download->second);
    EXPECT_EQ(loading_text(manager), c.text);
  }
}

struct Indicator {
  Indicator() {
    world.insert_resource(ClientAssetManager{});
    world.insert_resource(ThrobberState{});
    world.insert_resource(engine::Time{});
    // Spawning goes through the command queue, so the entities can be queried only after the
    // flush.
    spawn_loading_indicator(world.commands(), {});
    world.flush();
  }
  void frame(engine::Duration delta) {
    world.resource_mut<engine::Time>()->delta = delta;
    update_loading_text(world);
    animate_throbber(world);
    update_throbber_visibility(world);
  }
  engine::render::Visibility visibility() {
    auto [visibility] =
        *world.query<const engine::render::Visibility, engine::With<LoadingThrobber>>().single();
    return visibility;
  }
  std::string text() {
    auto [text] = *world.query<const engine::ui::Text, engine::With<LoadingText>>().single();
    return text.value;
  }
  // Gives -1, which no dot can have as alpha, when no segment has this index, so the comparison in
  // the test fails.
  float alpha(std::size_t index) {
    for (auto [segment, background] :
         world.query<const ThrobberSegment, const engine::ui::BackgroundColor>())
      if (segment.index == index) return background.color.a;
    return -1;
  }
  engine::World world;
};

TEST(LoadingIndicator, ShowsWhileAssetsAreOnTheirWayAndSpinsEitherWay) {
  Indicator indicator;
  // A step of zero leaves the angle at 0, where the expected values are easy to work out.
  indicator.frame(std::chrono::seconds(0));
  EXPECT_EQ(indicator.visibility(), engine::render::Visibility::Hidden);
  EXPECT_EQ(indicator.text(), "Loading...");
  // The bright spot sits on dot 0; the opposite dot is at 0.3, the ones a quarter turn away at
  // 0.65.
  EXPECT_FLOAT_EQ(indicator.alpha(0), 1.0f);
  // Alpha falls evenly with the angle between dot and bright spot: 1 - 0.7 * distance / pi. Dot 2
  // lies pi / 2 away, which takes off 0.35.
  EXPECT_FLOAT_EQ(indicator.alpha(2), 0.65f);
  EXPECT_FLOAT_EQ(indicator.alpha(4), 0.3f);

  indicator.world.resource_mut<ClientAssetManager>()->needed_assets = {AssetId{7}};
  indicator.frame(std::chrono::milliseconds(500));
  EXPECT_EQ(indicator.visibility(), engine::render::Visibility::Visible);
  EXPECT_EQ(indicator.text(), "Waiting... (1 pending)");
  // Half a second turns the spot by 1.5, so it moves at 3 radians a second.
  EXPECT_FLOAT_EQ(indicator.world.resource<ThrobberState>().angle, 1.5f);
  // Dot 2 sits at about 1.571, only 0.071 ahead of the spot, so its alpha is about 0.984.
  EXPECT_FLOAT_EQ(indicator.alpha(2),
                  1.0f - 0.7f * (std::numbers::pi_v<float> / 2 - 1.5f) / std::numbers::pi_v<float>);

  // One turn is taken off per frame, so a long frame leaves the angle past a turn.
  indicator.frame(std::chrono::seconds(5));
  // 1.5 plus 5 s at 3 radians is 16.5; less one turn that leaves about 10.2, still more than a
  // full turn. The next frame adds nothing and takes off the second turn, leaving about 3.9.
  EXPECT_FLOAT_EQ(indicator.world.resource<ThrobberState>().angle, 16.5f - 6.2831855f);
  indicator.frame(std::chrono::seconds(0));
  EXPECT_FLOAT_EQ(indicator.world.resource<ThrobberState>().angle, 16.5f - 2 * 6.2831855f);
}

}  // namespace
}  // namespace client::systems
