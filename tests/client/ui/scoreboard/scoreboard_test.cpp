// The scoreboard in the running client: when it shows, its rows as the builder makes them, when
// they are rebuilt, and the focus icons that cannot be loaded.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

using client::AppState;
using engine::Entity;
using engine::input::KeyCode;
using engine::ui::Color;
using quarvel::protocol::PlayerId;
using namespace client::ui::scoreboard;

// Drives the scoreboard in a running client that is in game with its cursor captured. Tests fill
// the maps of ClientState by hand, hold Tab through the key resource, and inspect the entities
// spawned under the content node. Row entities double as evidence of rebuilding: the same list of
// entities means the rows were left alone, a different one means they were made again.
class Scoreboard : public testing::Test {
 protected:
  Scoreboard() {
    driver.go_to(AppState::InGame);
    driver.world().resource_mut<client::CursorLocked>()->value = true;
  }
  client::ClientState& state() { return *driver.world().resource_mut<client::ClientState>(); }
  // The key state is set directly and one frame is run, so the scoreboard has already reacted when
  // this returns. The key stays down over later frames until it is released here.
  void hold_tab(bool held) {
    auto keys = driver.world().resource_mut<engine::input::ButtonInput<KeyCode>>();
    if (held)
      keys->press(KeyCode::Tab);
    else
      keys->release(KeyCode::Tab);
    driver.frame();
  }
  bool shown() {
    return *driver.world().get<engine::render::Visibility>(driver.single<ScoreboardRoot>()) ==
           engine::render::Visibility::Visible;
  }
  // Returns a copy, so a list saved before a change can still be compared after the rows have been
  // replaced. A content node without a Children component counts as having no rows.
  std::vector<Entity> rows() {
    const auto* children = driver.world().get<engine::Children>(driver.single<ScoreboardContent>());
    return children ? std::vector<Entity>(children->begin(), children->end())
                    : std::vector<Entity>{};
  }
  // The component is dereferenced unchecked, so the entity must have children.
  const engine::Children& children(Entity entity) {
    return *driver.world().get<engine::Children>(entity);
  }
  // The row's name, ping text and ping colour, and its focus icon node.
  struct RowView {
    std::string name, ping;
    Color name_color, ping_color, background;
    Entity icon;
  };
  // Reads by position in the tree: a row holds a left part and then the ping text, and the left
  // part holds the icon and then the name. A change to the order in which the builder spawns these
  // nodes has to be followed here.
  RowView view(Entity row) {
    auto& world = driver.world();
    const Entity left = children(row).entities[0];
    const Entity name = children(left).entities[1];
    const Entity ping = children(row).entities[1];
    return {world.get<engine::ui::Text>(name)->value,
            world.get<engine::ui::Text>(ping)->value,
            world.get<engine::ui::TextColor>(name)->color,
            world.get<engine::ui::TextColor>(ping)->color,
            world.get<engine::ui::BackgroundColor>(row)->color,
            children(left).entities[0]};
  }

  test::ClientDriver driver;
};

TEST_F(Scoreboard, ShowsWhileTabIsHeldWithTheCursorCaptured) {
  hold_tab(true);
  EXPECT_TRUE(shown());
  driver.frame();
  EXPECT_TRUE(shown()) << "held, not only pressed";
  // Tab is still down at this point, so the cursor flag alone has to hide the board.
  driver.world().resource_mut<client::CursorLocked>()->value = false;  // chat or pause menu
  driver.frame();
  EXPECT_FALSE(shown());
  driver.world().resource_mut<client::CursorLocked>()->value = true;
  hold_tab(false);
  EXPECT_FALSE(shown());
}

TEST_F(Scoreboard, ListsPlayersByNameBytesWithPingColoursAndFocusIcons) {
  struct Player {
    std::uint64_t id;
    std::string name;
    std::optional<std::uint32_t> ping;
    std::optional<bool> focused;
  };
  // The pings sit on the edges of the colour bands: 49 is green, 50 and 99 lime, 100 yellow, 150
  // and 249 orange, 250 red. Zoe has no ping and alice no focus flag, to cover absent entries.
  const Player players[] = {
      {1, "bob", 49, true},  {2, "Alice", 50, false}, {3, "alice", 100, std::nullopt},
      {4, "Bob", 150, true}, {5, "Zed", 250, true},   {6, "Zoe", std::nullopt, true},
      {7, "Ann", 249, true}, {8, "Al", 99, true},
  };
  for (const Player& p : players) {
    state().player_names[PlayerId{p.id}] = p.name;
    // An absent value leaves the map without an entry, which is a different case from storing 0 or
    // false.
    if (p.ping) state().player_pings[PlayerId{p.id}] = *p.ping;
    if (p.focused) state().player_focus[PlayerId{p.id}] = *p.focused;
  }
  state().local_player_id = PlayerId{4};
  hold_tab(true);
  driver.frame();

  const Color green = Color::srgb(0.188f, 0.82f, 0.345f),
              lime = Color::srgb(0.478f, 0.839f, 0.282f), yellow = Color::srgb(1.0f, 0.843f, 0.0f),
              orange = Color::srgb(1.0f, 0.624f, 0.039f), red = Color::srgb(1.0f, 0.271f, 0.227f),
              grey = Color::srgb(0.5f, 0.5f, 0.5f);
  struct Expected {
    std::string name, ping;
    Color ping_color;
    std::string icon;
  };
  // Byte order puts capitals before small letters, so Zoe comes before alice, and a prefix before
  // the longer name, so Al precedes Alice. A missing ping reads "--" in grey, and a missing focus
  // flag gets the same icon as a focused player.
  const Expected expected[] = {
      {"Al", "99ms", lime, "circle-dot"},       {"Alice", "50ms", lime, "circle"},
      {"Ann", "249ms", orange, "circle-dot"},   {"Bob", "150ms", orange, "circle-dot"},
      {"Zed", "250ms", red, "circle-dot"},      {"Zoe", "--", grey, "circle-dot"},
      {"alice", "100ms", yellow, "circle-dot"}, {"bob", "49ms", green, "circle-dot"},
  };
  const auto listed = rows();
  // Stops the test on a wrong count, since the loop uses the row index to look into the expected
  // table.
  ASSERT_EQ(listed.size(), std::size(expected));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const RowView row = view(listed[i]);
    EXPECT_EQ(row.name, expected[i].name);
    EXPECT_EQ(row.ping, expected[i].ping);
    EXPECT_EQ(row.ping_color, expected[i].ping_color);
    // No icon files in tests: the node waits for its icon by name.
    const auto* marker = driver.world().get<FocusIconMarker>(row.icon);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->icon_name, expected[i].icon);
    // The local player is id 4, "Bob"; "bob" is id 1 and must keep the ordinary colours.
    const bool local = expected[i].name == "Bob";
    EXPECT_EQ(row.name_color,
              local ? Color::srgb(0.4f, 0.78f, 1.0f) : Color::srgb(0.7f, 0.7f, 0.72f));
    EXPECT_EQ(row.background,
              local ? Color::srgba(0.039f, 0.518f, 1.0f, 0.15f) : Color::transparent());
  }
}

TEST_F(Scoreboard, RebuildsOnlyWhenWhatItShowsChanges) {
  state().player_names[PlayerId{1}] = "Ann";
  state().player_names[PlayerId{2}] = "Bea";
  hold_tab(true);
  const auto first = rows();
  ASSERT_EQ(first.size(), 2u);
  driver.frames(3);
  EXPECT_EQ(rows(), first) << "unchanged: the same row nodes";

  struct Change {
    const char* name;
    std::function<void(client::ClientState&)> apply;
  };
  // The changes build on each other in this order. Player 3 joins before player 1 leaves, so 2 and
  // 3 remain, and the welcome then names player 2, who is still listed.
  const Change changes[] = {
      {"a ping", [](client::ClientState& s) { s.player_pings[PlayerId{1}] = 20; }},
      {"a focus flag", [](client::ClientState& s) { s.player_focus[PlayerId{2}] = false; }},
      {"a join", [](client::ClientState& s) { s.player_names[PlayerId{3}] = "Cy"; }},
      {"a leave", [](client::ClientState& s) { s.player_names.erase(PlayerId{1}); }},
      {"the welcome", [](client::ClientState& s) { s.local_player_id = PlayerId{2}; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Taken anew for each change, so every comparison is with the rows left by the previous one.
    const auto before = rows();
    change.apply(state());
    driver.frames(2);
    EXPECT_NE(rows(), before);
  }
  // Hidden, nothing is rebuilt; shown again unchanged, the rows stay.
  hold_tab(false);
  // Saved after the frame that hid the board, so the comparison covers the frame that shows it
  // again.
  const auto kept = rows();
  hold_tab(true);
  EXPECT_EQ(rows(), kept);
}

TEST_F(Scoreboard, AnIconThatCannotBeLoadedIsAskedForLessAndLessOften) {
  state().player_names[PlayerId{1}] = "Ann";
  // Capturing has to start before the board is first shown, because the message is logged once, on
  // an early ask.
  engine::log::Capture log;
  hold_tab(true);
  // Ten seconds of frames: at the start, then after 1, 2 and 4 seconds more, not every frame.
  for (int i = 0; i < 40; ++i) driver.frame(std::chrono::milliseconds(250));
  // Each failed ask doubles the wait, from one second.
  const double delay =
      driver.world().get<FocusIconMarker>(driver.single<FocusIconMarker>())->retry_delay;
  // The logarithm turns the doubled delay back into a number of doublings: 8 gives 3, 16 gives 4
  // and 32 gives 5. The range accepted below leaves room for where the frames fall against the
  // waits.
  const long asked = std::lround(std::log2(delay));
  EXPECT_GE(asked, 3);
  EXPECT_LE(asked, 5);
  EXPECT_EQ(log.count("Icon 'circle-dot' not found"), 1u) << "asked again, logged once";
}

}  // namespace
