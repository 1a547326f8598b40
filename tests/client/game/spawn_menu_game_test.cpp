// The spawn menu end to end: two clients of the scripted server with authority and two server
// assets. The menu lists the items, a click spawns where the player aims (seen by the other
// client too), the tool gun takes items and modes from it, and a server that swaps its asset
// list for another of the same length gets buttons that show and spawn the new files.

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/ecs/hierarchy.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/rendering/model_preview.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/spawnmenu/spawning.hpp"
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"
#include "src/models/models.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

namespace protocol = quarvel::protocol;
namespace spawnmenu = client::ui::spawnmenu;
using client::gameplay::weapons::ToolgunMode;
using client::gameplay::weapons::Weapon;
using client::gameplay::weapons::WeaponState;
using engine::Entity;
using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using test::GameDriver;

// Flat ground; two models on offer, both the router's file under other names.
constexpr std::string_view kShop = R"(
0 welcome
0 authority
0 piece name=Ground shape=plane
0 geometry
0 asset id=11 file=desk_lamp.glb source=model.glb collider=aabb:-0.5,-0.5,-0.5,0.5,0.5,0.5
0 asset id=12 file=old_wooden-chair.glb source=model.glb
0 assets
0 snapshot spawn=0,1.2575,0
0 joined
)";
// The tests count and address messages by this id, so it must be the id the host joins under. The
// second driver is given 43, which keeps its messages out of spawn_requests().
constexpr std::uint64_t kHostClient = 42;

std::string model_bytes() {
  // The length is passed along with the pointer because a binary model can hold zero bytes, at
  // which a plain C string would end.
  return {reinterpret_cast<const char*>(quarvel::models::fritzbox_glb.data()),
          quarvel::models::fritzbox_glb.size()};
}

class SpawnMenuGame : public testing::Test {
 protected:
  // The order matters: the model is in the folder before the server serves from it, the host has
  // joined before the second driver is built on it, and both clients exist before
  // capture_cursor(), which steps them both.
  SpawnMenuGame() : host(kShop) {
    test::write_file(served.path() / "model.glb", model_bytes());
    host.server.serve_assets_from(served.path());
    host.join("Ann");
    other.emplace(host, 43);
    other->join("Bob");
    capture_cursor();
  }

  void capture_cursor() {
    // Looking around and aiming belong to a captured cursor, so each test starts with it held. The
    // frame lets the systems see the change.
    host.world().resource_mut<client::CursorLocked>()->value = true;
    frames(1);
  }
  // A frame of both clients.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      host.frame();
      other->frame();
    }
  }
  // The second client is handed over as well, so it keeps running while the host waits; conditions
  // that look at its world could not come true otherwise.
  bool play_until(const std::function<bool()>& done) { return host.play_until(done, {&*other}); }

  Entity camera() { return host.all<client::MainCamera>().at(0); }
  // Looks down at the ground a few metres ahead.
  void look_at_ground() {
    // A negative angle about +X tips the view down. For an eye 1.2575 m up this is about 17
    // degrees, and the line of sight meets the ground 4 m ahead.
    host.world().get_mut<engine::Transform>(camera())->rotation =
        glm::angleAxis(-std::atan2(1.2575f, 4.0f), glm::vec3(1, 0, 0));
    frames(1);
  }
  void hold_q() {
    // The key is pressed and not released, so the menu stays open for the steps that follow.
    host.world().resource_mut<ButtonInput<KeyCode>>()->press(KeyCode::KeyQ);
    frames(2);
  }
  std::vector<Entity> item_buttons() {
    const auto* children =
        host.world().get<engine::Children>(host.client.single<spawnmenu::SpawnItemsGrid>());
    // A grid without children may lack the component altogether, which counts as no buttons. The
    // list is returned as a copy, so a rebuilt grid does not change it under a caller's loop.
    return children ? children->entities : std::vector<Entity>{};
  }
  const spawnmenu::SpawnItem& item_of(Entity button) {
    // A button holds only an index, so what it stands for depends on the catalogue at the time of
    // the call. An index past the end throws.
    return spawnmenu::current_spawn_catalogue(host.world())
        .items.at(host.world().get<spawnmenu::SpawnItemButton>(button)->index);
  }
  std::optional<Entity> button_named(const std::string& name) {
    for (Entity button : item_buttons())
      if (item_of(button).name == name) return button;
    // No match is an ordinary answer here, which lets play_until() poll for a button that has yet
    // to appear.
    return std::nullopt;
  }
  // The tab or tool row with `index`.
  template <class Indexed>
  Entity find(std::size_t index) {
    for (auto [entity, indexed] : host.world().query<Entity, const Indexed>())
      if (indexed.index == index) return entity;
    // This records a failure without ending the test, so the caller goes on with a default Entity.
    ADD_FAILURE() << "nothing with index " << index;
    return {};
  }
  void click(Entity node) {
    host.client.click(node);
    other->frame();
    other->frame();
  }
  std::vector<protocol::ClientMessage::SpawnObject> spawn_requests() {
    std::vector<protocol::ClientMessage::SpawnObject> found;
    // The whole record is searched on each call, so the result holds every spawn request since the
    // host joined, not just those since the last click.
    for (const auto& received : host.server.transport().received())
      if (received.client_id == kHostClient && received.message)
        if (const auto* spawn =
                std::get_if<protocol::ClientMessage::SpawnObject>(&received.message->value)) {
          // ASSERT_EQ would not compile here, since it returns without a value.
          EXPECT_EQ(received.channel, 0u);
          found.push_back(*spawn);
        }
    return found;
  }
  // The world object of `type` that `game` shows, if any.
  std::optional<glm::vec3> object_of(GameDriver& game, const protocol::WorldObjectType& type) {
    // Objects are matched by type alone and the first match wins, so a test should have only one
    // object of the type it asks for.
    for (const auto& [id, entity] : game.state().world_objects)
      if (const auto* kind = game.world().get<protocol::WorldObjectType>(entity);
          kind && *kind == type)
        return game.world().get<engine::Transform>(entity)->translation;
    return std::nullopt;
  }
  // Every square of the grid shows the preview of the item its button stands for.
  bool previews_shown() {
    const auto& previews = host.world().resource<client::rendering::model_preview::ModelPreviews>();
    for (Entity button : item_buttons()) {
      const auto* children = host.world().get<engine::Children>(button);
      if (!children || children->size() != 1) return false;
      const Entity icon = children->entities[0];
      const auto* image = host.world().get<engine::ui::UiImage>(icon);
      const auto* preview = previews.preview_of(item_of(button).look);
      // Image and look are both compared: after a change of list, an icon still carrying the
      // former item's look does not count as shown. A grid with no buttons gives true.
      if (!image || !preview || image->image != *preview ||
          host.world().get<spawnmenu::SpawnItemIcon>(icon)->look != item_of(button).look)
        return false;
    }
    return true;
  }

  // Declared first and so destroyed last: the folder outlives the server that reads from it, and
  // the second client goes before the host it was built on.
  test::TempDir served;
  GameDriver host;
  std::optional<GameDriver> other;
};

TEST_F(SpawnMenuGame, ClickingAnItemSpawnsItWhereThePlayerAimsForEveryone) {
  look_at_ground();
  hold_q();
  std::vector<std::string> names;
  for (Entity button : item_buttons()) names.push_back(item_of(button).name);
  // Three built-in items and the two assets. The test must stop on another count, as the lines
  // below index up to names[4].
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Box", "Fritzbox", "Fog Machine"}));
  // Only the built-in items have a fixed order here; the assets are sorted so that either order
  // passes.
  std::sort(names.begin() + 3, names.end());
  // Labels come from file names: desk_lamp.glb loses its ending, underscores and hyphens become
  // spaces, and each word gets a capital.
  EXPECT_EQ(names[3], "Desk Lamp");
  EXPECT_EQ(names[4], "Old Wooden Chair");

  // Where the view meets the ground, and the box's centre 0.5 m above that.
  const engine::Transform view =
      host.world().get<engine::GlobalTransform>(camera())->to_transform();
  // The distance along the view is the height divided by the drop per metre. From 1.2575 m up with
  // forward.y near -0.30 that is about 4.19 m, which ends 4 m ahead on the ground.
  const glm::vec3 ground =
      view.translation + view.forward() * (view.translation.y / -view.forward().y);
  ASSERT_NEAR(ground.y, 0.0f, 1e-4f);
  click(*button_named("Box"));
  const auto requests = spawn_requests();
  ASSERT_EQ(requests.size(), 1u);
  const protocol::WorldObjectType box{protocol::WorldObjectType::DynamicBox{}};
  EXPECT_EQ(requests[0].object_type, box);
  EXPECT_NEAR(requests[0].position.x, ground.x, 1e-3f);
  EXPECT_NEAR(requests[0].position.y, 0.5f, 1e-3f);
  EXPECT_NEAR(requests[0].position.z, ground.z, 1e-3f);
  // A w of 1 in a unit quaternion means no rotation: the box stands upright although the view is
  // tilted.
  EXPECT_EQ(requests[0].rotation.w, 1.0f);

  ASSERT_TRUE(play_until([&] { return object_of(host, box) && object_of(*other, box); }));
  EXPECT_NEAR(object_of(*other, box)->y, 0.5f, 1e-3f);
  EXPECT_NEAR(object_of(*other, box)->z, ground.z, 1e-3f);
}

TEST_F(SpawnMenuGame, TheToolGunTakesItemsModesAndThePosterUrlFromTheMenu) {
  hold_q();
  const Entity lamp = *button_named("Desk Lamp");
  // The pointer has to rest on the lamp before the right button goes down, since the press acts on
  // what is under it.
  host.client.hover(lamp);

  host.world().resource_mut<ButtonInput<MouseButton>>()->press(MouseButton::Right);
  frames(1);
  host.world().resource_mut<ButtonInput<MouseButton>>()->release(MouseButton::Right);
  frames(2);
  const auto* options =
      host.world().get<engine::Children>(host.client.single<spawnmenu::ContextMenuRoot>());
  ASSERT_TRUE(options && options->size() == 2);
  click(options->entities[1]);  // "Spawn with Toolgun"

  EXPECT_EQ(host.world().resource<WeaponState>().current, Weapon::Toolgun);
  EXPECT_EQ(host.world().resource<WeaponState>().toolgun_mode, ToolgunMode::Spawner);
  // Asset 11 is desk_lamp.glb in the scenario's list.
  EXPECT_EQ(host.world().resource<WeaponState>().spawn_selection,
            protocol::WorldObjectType{protocol::WorldObjectType::Custom{protocol::AssetId{11}}});
  // Choosing the tool gun only sets its selection; nothing is spawned until it is used.
  EXPECT_TRUE(spawn_requests().empty());
  EXPECT_FALSE(host.world().resource<client::CursorLocked>().value);  // the press was the menu's

  click(find<spawnmenu::CategoryTab>(1));
  click(find<spawnmenu::ToolItemButton>(3));
  EXPECT_EQ(host.world().resource<WeaponState>().toolgun_mode, ToolgunMode::Weld);

  // Q is let go once the field has focus: the menu stays, and the typing counts from then on.
  click(host.client.single<spawnmenu::PosterUrlInput>());
  host.world().resource_mut<ButtonInput<KeyCode>>()->release(KeyCode::KeyQ);
  frames(1);
  host.client.type("https://img.test/cat.png");
  other->frame();
  host.client.press(KeyCode::Enter);
  EXPECT_EQ(host.world().resource<WeaponState>().poster_url, "https://img.test/cat.png");
  EXPECT_TRUE(host.world().resource<spawnmenu::SpawnMenuState>().is_open);
}

TEST_F(SpawnMenuGame, AnotherListOfTheSameLengthShowsAndSpawnsItsOwnItems) {
  look_at_ground();
  hold_q();
  ASSERT_TRUE(play_until([&] { return previews_shown(); }));

  // The same ids for other files.
  const std::string bytes = model_bytes();
  // Size and hash must fit the bytes the server sends, or the client refuses the file. Assets are
  // requested by id, and 11 and 12 still lead to model.glb, so both entries share these values.
  const std::uint64_t hash = XXH3_64bits(bytes.data(), bytes.size());
  protocol::ServerMessage list{protocol::ServerMessage::AssetList{
      {{protocol::AssetId{11}, "floor_lamp.glb", bytes.size(), hash, std::nullopt},
       {protocol::AssetId{12}, "table.glb", bytes.size(), hash, std::nullopt}}}};
  // Only the host gets the new list. The second client can still show the spawned table, because
  // objects name their asset by id.
  ASSERT_TRUE(host.server.transport().send(kHostClient, list));
  // Waiting for a name, not a count, is what tells the lists apart: both give five buttons.
  ASSERT_TRUE(play_until([&] { return button_named("Table").has_value(); }));
  EXPECT_EQ(item_buttons().size(), 5u);
  EXPECT_TRUE(button_named("Floor Lamp"));
  EXPECT_FALSE(button_named("Desk Lamp"));
  ASSERT_TRUE(play_until([&] { return previews_shown(); }));

  click(*button_named("Table"));
  const protocol::WorldObjectType table{protocol::WorldObjectType::Custom{protocol::AssetId{12}}};
  ASSERT_EQ(spawn_requests().size(), 1u);
  EXPECT_EQ(spawn_requests()[0].object_type, table);
  ASSERT_TRUE(play_until([&] { return object_of(*other, table).has_value(); }));
}

TEST_F(SpawnMenuGame, ReenteringTheGameLeavesExactlyTwoPreviewLights) {
  for (int game = 0; game < 2; ++game) {
    // The fixture has already joined once, so each round leaves first. Had leaving kept the old
    // lights, the first round would count four.
    host.leave();
    host.join("Ann");
    frames(2);
    EXPECT_EQ(host.all<client::rendering::model_preview::PreviewLight>().size(), 2u);
    EXPECT_EQ(host.all<client::rendering::model_preview::PreviewCamera>().size(), 1u);
  }
}

}  // namespace
