#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/net/placeholders.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"
#include "src/network/client_resources.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/fixtures/glb_builder.hpp"

namespace {

namespace fs = std::filesystem;
namespace protocol = quarvel::protocol;
using client::systems::ClientAssetManager;
using test::GameDriver;
using namespace std::chrono_literals;

// A model with plain nodes and nodes that its names mark as collision geometry.
std::string chair_glb() {
  const std::string nodes =
      R"({"name":"Chair","children":[1,2,4,5]},{"name":"Seat"},)"
      R"({"name":"Wall_COL","children":[3]},{"name":"Protocol"},{"name":"Column"},)"
      R"({"name":"Box_col2"})";
  auto glb = test::make_glb(
      fmt::format(R"({{"asset":{{"version":"2.0"}},"scene":0,"scenes":[{{"nodes":[0]}}],)"
                  R"("nodes":[{}]}})",
                  nodes),
      {});
  return {glb.begin(), glb.end()};
}

std::string crate_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 9));
  return bytes;
}

// The game with a server that serves assets from a folder of its own; tries are quick.
struct AssetGame {
  explicit AssetGame(std::string_view scenario, bool draw = false) : game(scenario, draw) {
    game.server.serve_assets_from(served.path());
    game.world().resource_mut<ClientAssetManager>()->retry = {250ms, 500ms, 3, 3s};
  }

  ClientAssetManager& manager() { return *game.world().resource_mut<ClientAssetManager>(); }
  fs::path cache() const { return quarvel::app_dirs::asset_cache_root(); }

  // Files of the cache folder other than the two models the game set-up writes, temporary
  // ones included.
  std::vector<std::string> cached_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(cache())) {
      const std::string name = entry.path().lexically_relative(cache()).generic_string();
      if (entry.is_regular_file() && name != "techniker.glb" && name != "fritzbox.glb")
        names.push_back(name);
    }
    return names;
  }

  int requests(std::uint32_t id) {
    int count = 0;
    for (const test::ReceivedMessage& received : game.server.transport().received()) {
      const auto* request =
          received.message
              ? std::get_if<protocol::ClientMessage::AssetRequest>(&received.message->value)
              : nullptr;
      count += request && request->asset_id == protocol::AssetId{id};
    }
    return count;
  }

  // Frames (each also giving the I/O pool a moment) until `done`, at most `limit`.
  bool run_until(const std::function<bool()>& done, int limit = 1500) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      game.frame();
      std::this_thread::sleep_for(200us);
    }
    return done();
  }

  // Until the list has arrived and nothing is checked, asked for, moving or waiting for its
  // next try (or can be, without a connection) for half a second.
  void settle() {
    int quiet = 0;
    run_until([&] {
      const ClientAssetManager& m = manager();
      const auto* client = game.world().get_resource<quarvel::network::NetworkClient>();
      const bool connected = client && client->is_connected();
      const bool idle = log.contains("Received asset list") && m.checks.empty() &&
                        !m.current_download && !m.requested &&
                        (m.needed_assets.empty() || !connected);
      quiet = idle ? quiet + 1 : 0;
      return quiet >= 30;
    });
  }

  // A node of the world's models, not of the spawn menu's preview drawn of the same model.
  engine::Entity named(std::string_view name) {
    for (auto [entity, n, layers] :
         game.world().query<engine::Entity, const engine::Name,
                            engine::Opt<const engine::render::RenderLayers>>())
      if (n.value == name && !layers) return entity;
    ADD_FAILURE() << "nothing named " << name;
    return {};
  }

  engine::log::Capture log;
  test::TempDir served;
  GameDriver game;
};

constexpr std::string_view kChairScenario = R"(
0 welcome
0 asset id=1 file=models/chair.glb source=chair.glb collider=compound:-0.5,0,-0.4,0.5,1.2,0.4
0 object id=10 kind=custom asset=1 pos=2,0,0
0 assets
0 snapshot spawn=0,1.25,4
)";

TEST(ServerAssets, AMissingModelArrivesInChunksAndReplacesItsPlaceholder) {
  AssetGame assets(kChairScenario);
  test::write_file(assets.served.path() / "chair.glb", chair_glb());
  assets.game.join();
  GameDriver& game = assets.game;
  ASSERT_TRUE(assets.run_until(
      [&] { return game.state().world_objects.contains(protocol::WorldObjectId{10}); }));
  const engine::Entity object = game.state().world_objects.at(protocol::WorldObjectId{10});
  EXPECT_TRUE(game.world().has<client::net::PlaceholderObject>(object));
  EXPECT_EQ(game.world().get<engine::Name>(object)->value,
            "Placeholder WorldObjectId(10) (AssetId(1))");

  ASSERT_TRUE(assets.run_until(
      [&] { return game.world().has<client::net::CollisionMeshesProcessed>(object); }));
  EXPECT_EQ(test::read_file(assets.cache() / "models" / "chair.glb"), chair_glb());
  EXPECT_EQ(assets.requests(1), 1);

  // The object is what a spawn with the model cached makes: name, scene, bounds and collider
  // from the metadata.
  EXPECT_EQ(game.world().get<engine::Name>(object)->value,
            "CustomAsset WorldObjectId(10) (AssetId(1))");
  EXPECT_FALSE(game.world().has<client::net::PlaceholderObject>(object));
  EXPECT_FALSE(game.world().has<engine::render::Mesh3d>(object));
  EXPECT_EQ(*game.world().get<engine::render::SceneLoadState>(object),
            engine::render::SceneLoadState::Loaded);
  const auto& bounds = *game.world().get<client::net::WorldObjectAABB>(object);
  EXPECT_EQ(bounds.min, glm::vec3(-0.5f, 0.0f, -0.4f));
  EXPECT_EQ(bounds.max, glm::vec3(0.5f, 1.2f, 0.4f));
  EXPECT_TRUE(game.world().has<client::net::WorldObjectCollider>(object));
  namespace shape = engine::physics::shape;
  const auto& collider = *game.world().get<engine::physics::Collider>(object);
  const auto& child = std::get<shape::Compound>(collider.shape()).parts.at(0).collider;
  const auto& box = std::get<shape::Compound>(child.shape()).parts.at(0);
  EXPECT_EQ(box.position, glm::vec3(0.0f, 0.6f, 0.0f));
  EXPECT_EQ(std::get<shape::Cuboid>(box.collider.shape()).half_extents,
            glm::vec3(0.5f, 0.6f, 0.4f));

  // Collision meshes are hidden, their children included; the rest keeps its look.
  using engine::render::Visibility;
  for (auto name : {"Wall_COL", "Protocol", "Box_col2"}) {
    const auto* visibility = game.world().get<Visibility>(assets.named(name));
    EXPECT_TRUE(visibility && *visibility == Visibility::Hidden) << name;
  }
  for (auto name : {"Chair", "Seat", "Column"})
    EXPECT_FALSE(game.world().has<Visibility>(assets.named(name))) << name;
  EXPECT_TRUE(assets.log.contains("Found collision mesh to hide: 'Wall_COL'"));

  // Nothing more is on its way: the indicator is hidden and says so.
  game.frame();
  auto [visibility] =
      *game.world()
           .query<const Visibility, engine::With<client::systems::LoadingThrobber>>()
           .single();
  EXPECT_EQ(visibility, Visibility::Hidden);
  auto [text] = *game.world()
                     .query<const engine::ui::Text, engine::With<client::systems::LoadingText>>()
                     .single();
  EXPECT_EQ(text.value, "Loading...");
}

// A model whose embedded base-colour image is broken shows the magenta and black checkerboard
// where its texture would be.
TEST(ServerAssets, AModelsTextureThatFailsToDecodeShowsTheCheckerboard) {
  AssetGame assets(R"(
0 welcome
0 light kind=directional name=Sun dir=0,-1,-1 illuminance=3000
0 geometry
0 asset id=1 file=square.glb
0 object id=10 kind=custom asset=1 pos=0,1.5,0
0 assets
0 snapshot spawn=0,1.25,4
)",
                   /*draw=*/true);
  const auto glb = test::textured_square_glb(test::broken_png(), /*lit=*/true);
  test::write_file(assets.served.path() / "square.glb", std::string(glb.begin(), glb.end()));
  assets.game.join();
  GameDriver& game = assets.game;
  ASSERT_TRUE(assets.run_until([&] {
    const auto object = game.state().world_objects.find(protocol::WorldObjectId{10});
    const auto* loaded = object == game.state().world_objects.end()
                             ? nullptr
                             : game.world().get<engine::render::SceneLoadState>(object->second);
    return loaded && *loaded == engine::render::SceneLoadState::Loaded;
  }));
  game.frames(2);
  const auto image = game.screenshot("failed_model_texture");
  // The square fills the middle of the picture: cells of magenta and of black, blended at
  // their edges, and no other hue. (The pause menu, shown while the cursor is free, dims it.)
  int magenta = 0, black = 0, other = 0;
  for (std::uint32_t y = GameDriver::kHeight / 4; y < GameDriver::kHeight * 3 / 4; ++y)
    for (std::uint32_t x = GameDriver::kWidth * 3 / 8; x < GameDriver::kWidth * 5 / 8; ++x) {
      const std::uint8_t* p = &image[(y * GameDriver::kWidth + x) * 4];
      if (p[0] + p[1] + p[2] < 6)
        ++black;
      else if (std::abs(p[0] - p[2]) <= 2 && p[1] * 4 < p[0])
        magenta += p[0] > 60;
      else
        ++other;
    }
  EXPECT_GT(magenta, 1500);
  EXPECT_GT(black, 1500);
  EXPECT_EQ(other, 0);
}

TEST(ServerAssets, ACachedModelWithTheListedHashIsNotAskedFor) {
  AssetGame assets(R"(
0 welcome
0 asset id=1 file=chair.glb
0 asset id=2 file=lamp.glb source=chair.glb
0 object id=10 kind=custom asset=1
0 assets
0 snapshot
)");
  test::write_file(assets.served.path() / "chair.glb", chair_glb());
  test::write_file(assets.cache() / "chair.glb", chair_glb());
  test::write_file(assets.cache() / "lamp.glb", "an older lamp");
  assets.game.join();
  assets.settle();
  EXPECT_EQ(assets.requests(1), 0);
  EXPECT_EQ(assets.requests(2), 1);
  EXPECT_EQ(test::read_file(assets.cache() / "lamp.glb"), chair_glb());
  const engine::Entity object = assets.game.state().world_objects.at(protocol::WorldObjectId{10});
  EXPECT_EQ(assets.game.world().get<engine::Name>(object)->value,
            "CustomAsset WorldObjectId(10) (AssetId(1))");
  EXPECT_TRUE(assets.log.contains("Asset AssetId(2) (lamp.glb) cached but invalid"));
}

TEST(ServerAssets, EveryInjectedFaultEndsSoundly) {
  struct Case {
    std::string name;
    std::string asset;  // the scenario's asset line after "asset id=1 "
    bool stored;
    int requests;
    std::string logged;
    // With the lid offered too (asset id=2, 10000 bytes): how often it is asked for. It ends
    // stored whatever happened to the crate.
    std::optional<int> lid_requests = std::nullopt;
  };
  // The crate is 40000 bytes in chunks of 4096; three tries, a 3 s time-out.
  const Case cases[] = {
      {"wrong hash once", "file=crate.bin fault=wrong_hash faults=1", true, 2,
       "Asset AssetId(1) hash mismatch: expected"},
      {"wrong hash always", "file=crate.bin fault=wrong_hash", false, 3,
       "Giving up on asset AssetId(1) after 3 failed attempts"},
      {"every chunk twice", "file=crate.bin fault=repeat", true, 1,
       "overlaps bytes already received; ignored"},
      {"a chunk over sent bytes", "file=crate.bin fault=overlap", true, 1,
       "overlaps bytes already received; ignored"},
      {"a chunk past the end", "file=crate.bin fault=long_chunk faults=1", true, 2,
       "reaches past its 40000 bytes; refused"},
      {"another size than listed", "file=crate.bin fault=wrong_size faults=1", true, 2,
       "Asset AssetId(1) announced 40001 bytes but the list says 40000; refused"},
      {"completion for another id", "file=crate.bin fault=complete_other", true, 1,
       "AssetComplete for AssetId(1001) but was downloading AssetId(1)"},
      {"a late start within the time-out", "file=crate.bin fault=late_start delay=1", true, 1,
       "Starting download of AssetId(1)"},
      {"a late start past the time-out", "file=crate.bin fault=late_start delay=4 faults=1", true,
       2, "Asset AssetId(1) was requested 3 s ago and has not started"},
      {"a disconnect halfway", "file=crate.bin fault=disconnect", false, 1,
       "Download of AssetId(1) ended with the connection"},
      {"its start again halfway", "file=crate.bin fault=start_again", true, 1,
       "AssetStart for AssetId(1) while it is being downloaded; ignored"},
      // The lid arrives unasked; the crate goes back to the front and is asked for again.
      {"another asset's start halfway", "file=crate.bin fault=start_other other=2 faults=1", true,
       2, "Download of AssetId(1) interrupted by the transfer of AssetId(2)", 0},
      {"an unlisted asset's start halfway", "file=crate.bin fault=start_other other=7", true, 1,
       "AssetStart for unknown asset AssetId(7)"},
      {"a size over the cap", "file=crate.bin size=300000000", false, 0,
       "Refusing asset AssetId(1) (crate.bin): 300000000 bytes"},
      {"a name that leaves the cache", "file=../crate.bin source=crate.bin", false, 0,
       "Refusing asset AssetId(1): its file name \"../crate.bin\" leaves the asset cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetGame assets(fmt::format("0 welcome\n0 asset id=1 {} chunk=4096\n{}0 assets\n", c.asset,
                                 c.lid_requests ? "0 asset id=2 file=lid.bin chunk=4096\n" : ""));
    const std::string crate = crate_bytes(40'000);
    const std::string lid(crate.rbegin(), crate.rbegin() + 10'000);  // its end, backwards
    test::write_file(assets.served.path() / "crate.bin", crate);
    test::write_file(assets.served.path() / "lid.bin", lid);
    assets.game.join();
    assets.settle();
    EXPECT_EQ(assets.requests(1), c.requests);
    EXPECT_TRUE(assets.log.contains(c.logged)) << c.logged;
    // Nothing partial is left: the whole verified file, or nothing at all.
    std::vector<std::string> files = assets.cached_files();
    std::ranges::sort(files);
    std::vector<std::string> expected;
    if (c.stored) {
      expected.push_back("crate.bin");
      EXPECT_EQ(test::read_file(assets.cache() / "crate.bin"), crate);
      EXPECT_TRUE(assets.manager().available_assets.contains(protocol::AssetId{1}));
    } else {
      EXPECT_FALSE(fs::exists(assets.cache().parent_path() / "crate.bin"));
    }
    if (c.lid_requests) {
      expected.push_back("lid.bin");
      EXPECT_EQ(assets.requests(2), *c.lid_requests);
      EXPECT_EQ(test::read_file(assets.cache() / "lid.bin"), lid);
      EXPECT_TRUE(assets.manager().available_assets.contains(protocol::AssetId{2}));
    }
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(assets.manager().current_download);
  }
}

}  // namespace
