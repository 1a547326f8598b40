#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <filesystem>
#include <map>
#include <vector>

#include <glm/geometric.hpp>
#include <stb/stb_image_write.h>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/name.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/components.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/debug_boxes.hpp"
#include "src/bin/client/systems/debug_overlay.hpp"
#include "src/bin/client/systems/debug_state.hpp"
#include "src/bin/client/systems/looking_at.hpp"
#include "src/bin/client/systems/texture_preview.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "tests/client/game/game_driver.hpp"

namespace {

using engine::input::KeyCode;
using test::GameDriver;

using client::systems::DebugState;
using client::systems::LookingAtInfo;

// The player stands on a plane with a crate floating at eye height three metres ahead and a
// second one to the side, turned a quarter about the vertical; the server removes both after two
// seconds and reports its figures every second.
constexpr std::string_view kScenario = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 object id=1 kind=box pos=0,1.7,-3
0 object id=2 kind=box pos=4,0.5,-3 rot=0,0.70710678,0,0.70710678
0 join id=900 name=Bot pos=3,1,0
0 snapshot spawn=0,1.2575,0
0 joined
0.5 metrics tick_us=2000 target_rate=60 every=1
2 remove id=1
2 remove id=2
)";

void capture_cursor(GameDriver& game) {
  game.world().resource_mut<client::CursorLocked>()->value = true;
}

std::string text_with(GameDriver& game, engine::Entity entity) {
  return game.world().get<engine::ui::Text>(entity)->value;
}

TEST(ServerMetricsOverlay, F6ShowsTheServersTicksAgainstItsBudget) {
  GameDriver game(kScenario);
  game.join();
  game.frames(60);
  const auto& metrics = game.world().resource<client::net::ServerMetricsState>();
  ASSERT_TRUE(metrics.latest.has_value());  // recorded while hidden
  EXPECT_FALSE(game.client.shown<client::net::ServerMetricsRoot>());
  EXPECT_EQ(text_with(game, game.client.single<client::net::ServerMetricsText>()),
            "Waiting for data...");

  game.client.press(KeyCode::F6);  // the cursor is free: nothing
  EXPECT_FALSE(metrics.visible);
  capture_cursor(game);
  game.client.press(KeyCode::F6);
  EXPECT_TRUE(game.client.shown<client::net::ServerMetricsRoot>());
  const std::string text = text_with(game, game.client.single<client::net::ServerMetricsText>());
  EXPECT_NE(text.find("  tick avg:   2.00 ms  ●\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbudget:   12.0%\n"), std::string::npos) << text;

  // 2000 µs of a 16 667 µs budget on a 30 px graph.
  const auto bars = game.all<client::net::ServerMetricsBar>();
  ASSERT_EQ(bars.size(), 60u);
  for (engine::Entity bar : bars) {
    const engine::ui::Val height = game.world().get<engine::ui::Node>(bar)->height;
    EXPECT_EQ(height.kind, engine::ui::Val::Kind::Px);
    EXPECT_NEAR(height.value, 3.6f, 1e-5f);
    EXPECT_EQ(game.world().get<engine::ui::BackgroundColor>(bar)->color,
              engine::ui::Color::srgba(0.2f, 0.9f, 0.3f, 0.9f));
  }

  game.client.press(KeyCode::F6);
  EXPECT_FALSE(game.client.shown<client::net::ServerMetricsRoot>());
  game.leave();
  EXPECT_FALSE(game.world().resource<client::net::ServerMetricsState>().latest.has_value());
  EXPECT_TRUE(game.all<client::net::ServerMetricsBar>().empty());
}

// The audio and server panels share the bottom-left corner with the chat and the version line;
// a panel the player opened is drawn over them, so its lowest readings stay legible.
TEST(DebugOverlayStacking, TheBottomLeftPanelsAreDrawnOverTheChatAndTheVersionLine) {
  GameDriver game(kScenario);
  game.join();
  capture_cursor(game);
  game.client.press(KeyCode::F5);
  game.client.press(KeyCode::F6);
  game.frames(2);
  const std::vector<engine::Entity>& stack = game.world().resource<engine::ui::UiStack>().entities;
  const auto place = [&](engine::Entity entity) {
    const auto at = std::ranges::find(stack, entity);
    EXPECT_NE(at, stack.end());
    return at - stack.begin();
  };
  const auto chat = place(game.client.single<client::ui::chat::ChatRoot>());
  const auto version = place(game.client.single<client::ui::hud::VersionText>());
  for (engine::Entity panel : {game.client.single<client::audio::AudioDebugRoot>(),
                               game.client.single<client::net::ServerMetricsRoot>()}) {
    EXPECT_GT(place(panel), chat);
    EXPECT_GT(place(panel), version);
  }
}

void write_png(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
  ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 4, 4, pixels.data(), 16));
}

const DebugState& debug(GameDriver& game) {
  return game.world().resource<DebugState>();
}

TEST(DebugOverlay, TheKeysWorkOnlyWithTheCursorCapturedAndBOnlyOverTheOverlay) {
  GameDriver game(kScenario);
  game.join();
  game.frames(5);
  for (KeyCode key : {KeyCode::F3, KeyCode::KeyB, KeyCode::F5}) game.client.press(key);
  EXPECT_FALSE(debug(game).show_overlay || debug(game).show_bounding_boxes ||
               debug(game).show_physics_gizmos);

  capture_cursor(game);
  game.client.press(KeyCode::KeyB);  // the overlay is hidden
  game.client.press(KeyCode::F5);    // works without it
  EXPECT_FALSE(debug(game).show_bounding_boxes);
  EXPECT_TRUE(debug(game).show_physics_gizmos);
  // F3 and B in one frame: B acts on the overlay F3 has just shown, and not on one it hides.
  game.client.press(KeyCode::F3, {KeyCode::KeyB});
  EXPECT_TRUE(debug(game).show_overlay && debug(game).show_bounding_boxes);
  game.client.press(KeyCode::F3, {KeyCode::KeyB});
  EXPECT_FALSE(debug(game).show_overlay);
  EXPECT_TRUE(debug(game).show_bounding_boxes);

  // Leaving switches the boxes off and keeps the rest.
  game.client.press(KeyCode::F3);
  game.leave();
  EXPECT_TRUE(debug(game).show_overlay && debug(game).show_physics_gizmos);
  EXPECT_FALSE(debug(game).show_bounding_boxes);
}

TEST(DebugOverlay, F3ShowsTheFiguresAndTheCrateAheadAndBBoxesEveryObject) {
  GameDriver game(kScenario);
  game.join();
  game.frames(30);
  capture_cursor(game);
  const engine::Entity text = game.client.single<client::systems::DebugInfoText>();
  EXPECT_FALSE(game.client.shown<client::systems::DebugInfoText>());
  game.client.press(KeyCode::F3);
  EXPECT_TRUE(game.client.shown<client::systems::DebugInfoText>());
  const std::string shown = text_with(game, text);
  // The camera at the eye of a player standing still, looking along -Z at the crate's face.
  EXPECT_NE(shown.find("\nXYZ: 0.00 / 1.26 / 0.00\nVelocity: 0.00 / 0.00 / 0.00\n"
                       "Speed: 0.00 u/s\n"),
            std::string::npos)
      << shown;
  // The camera's axes hold negative zeros, which the formulas keep.
  EXPECT_NE(shown.find("\nFacing: -0.000 / -0.000 / -1.000\nYaw: 0.0° Pitch: -0.0°\n"
                       "Direction: South (-Z)\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\nWorld Objects: 2\nPlayers Online: 2\n\n--- Debug Toggles ---\n"
                       "Bounding Boxes (B): OFF\nPhysics Gizmos (F5): OFF\n\n--- Looking At ---\n"
                       "Entity: DynamicBox WorldObjectId(1)\nDistance: 2.50m\n\n[F3] Toggle overlay"),
            std::string::npos)
      << shown;
  EXPECT_TRUE(shown.starts_with("FPS: 60.0 (16.67ms)\n")) << shown;
  // A plain box has no textures: no preview.
  EXPECT_FALSE(game.client.shown<client::systems::DebugTexturePreview>());

  // The turned crate's bounds run from its origin to (2, 1, 1): its box is centred at the
  // bounds' middle turned with it.
  const engine::Entity turned = game.state().world_objects.at(quarvel::protocol::WorldObjectId{2});
  game.world().insert(turned, client::net::WorldObjectAABB{{0, 0, 0}, {2, 1, 1}});
  game.client.press(KeyCode::KeyB);
  game.frame();
  const auto boxes = game.all<client::systems::DebugBoundingBox>();
  ASSERT_EQ(boxes.size(), 2u);
  for (engine::Entity box : boxes) {
    const auto& target = game.world().get<client::systems::DebugBoundingBox>(box)->target;
    EXPECT_TRUE(game.world().has<client::net::ServerWorldObject>(target));
    const engine::Transform& placed = *game.world().get<engine::Transform>(box);
    const engine::Transform& object = *game.world().get<engine::Transform>(target);
    const glm::vec3 centre = target == turned ? glm::vec3(4.5f, 1.0f, -4.0f) : object.translation;
    EXPECT_LT(glm::distance(placed.translation, centre), 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(placed.rotation, object.rotation)), 1.0f, 1e-5f);
  }
  EXPECT_NE(text_with(game, text).find("Bounding Boxes (B): ON"), std::string::npos);

  ASSERT_TRUE(game.play_until([&] { return game.all<client::net::ServerWorldObject>().empty(); }));
  game.frame();
  EXPECT_TRUE(game.all<client::systems::DebugBoundingBox>().empty());
  EXPECT_EQ(text_with(game, text).find("Looking At"), std::string::npos);

  game.client.press(KeyCode::F3);
  EXPECT_FALSE(game.client.shown<client::systems::DebugInfoText>());
  EXPECT_FALSE(game.world().resource<LookingAtInfo>().entity.has_value());
}

// A wall at eye height ahead whose material has textures from three sources: a file of the
// cache, a texture inside a cached model, and one made at run time.
TEST(DebugOverlay, TheTexturesOfWhatIsLookedAtAreNamedAndPreviewed) {
  GameDriver game(test::kFlatGroundGame);
  game.join();
  game.frames(10);
  auto& world = game.world();
  const auto& server = world.resource<engine::assets::AssetServer>();
  using engine::render::Image;
  write_png(quarvel::app_dirs::asset_cache_root() / "tex" / "wood.png");
  const auto file = server.load<Image>("cache://tex/wood.png");
  ASSERT_TRUE(game.settle([&] { return server.load_state(file) == engine::assets::LoadState::Loaded; }));
  const auto in_model = server.load<Image>("cache://models/x.glb#Texture0");
  const auto made = world.resource_mut<engine::render::Assets<Image>>()->add(
      Image::render_target_of(4, 4, engine::render::ImageFormat::Rgba8Unorm));
  engine::render::StandardMaterial material;
  material.base_color_texture = file;
  material.normal_map_texture = made;
  material.emissive_texture = in_model;
  const auto handle =
      world.resource_mut<engine::render::Assets<engine::render::StandardMaterial>>()->add(material);
  world.spawn(engine::Name{"Wall"}, engine::Transform::from_translation({0, 1.7f, -4}),
              engine::physics::RigidBody::Static,
              engine::physics::Collider::cuboid({2, 2, 0.5f}),
              engine::render::MeshMaterial3d{handle});
  capture_cursor(game);
  game.client.press(KeyCode::F3);
  game.frame();

  const LookingAtInfo& info = world.resource<LookingAtInfo>();
  EXPECT_EQ(info.entity_name, "Wall");
  EXPECT_EQ(info.albedo, "cache://tex/wood.png");
  EXPECT_EQ(info.normal, "[embedded normal]");  // no world object above it
  EXPECT_EQ(info.metallic_roughness, std::nullopt);
  EXPECT_EQ(info.emissive, "x.glb (Texture0)");
  const std::string shown = text_with(game, game.client.single<client::systems::DebugInfoText>());
  EXPECT_NEAR(*info.distance, 3.5f, 0.02f);  // the wall's face, less the collider's margin
  EXPECT_NE(shown.find("\nAlbedo: tex/wood.png\n"
                       "Normal: [embedded normal]\nEmissive: x.glb (Texture0)\n"),
            std::string::npos)
      << shown;

  EXPECT_TRUE(game.client.shown<client::systems::DebugTexturePreview>());
  for (auto [box, image] : world.query<const client::systems::DebugTextureImage,
                                       engine::Opt<const engine::ui::UiImage>>()) {
    const auto& texture = info.texture(box.slot);
    ASSERT_EQ(image != nullptr, texture.has_value());
    if (image) {
      EXPECT_EQ(image->image.id(), texture->id());
    }
  }

  // A path-less texture under a world object is named after the object's kind.
  struct Case {
    const char* model;
    const char* label;
  };
  for (auto [model, label] : {Case{"Fritzbox WorldObjectId(3)", "[albedo in fritzbox.glb]"},
                              Case{"CustomAsset WorldObjectId(4) (AssetId(2))",
                                   "[albedo in custom model]"},
                              Case{"DynamicBox WorldObjectId(5)", "[albedo in model]"}})
    EXPECT_EQ(client::systems::describe_texture_source(server, model, made, "albedo"), label);
  EXPECT_EQ(client::systems::describe_texture_source(server, std::nullopt, file, "albedo"),
            "cache://tex/wood.png");
}

// The crate the test server serves from the files the build makes, 3.5 m ahead at eye height:
// its material has a texture of its own in each of the five slots, each of one colour and told
// apart by its width.
constexpr std::string_view kSlotsScenario = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 asset id=1 file=texture_slots.glb collider=aabb:-0.5,-0.5,-0.5,0.5,0.5,0.5
0 object id=9 kind=custom asset=1 pos=0,1.7,-3.5
0 assets
0 snapshot spawn=0,1.2575,0
0 joined
0.5 metrics tick_us=2000 target_rate=60 every=1
)";

// Joined to the crate's server with F3 on, until the crate's model has arrived and its textures
// are looked at, and the server's figures have come.
void face_the_served_crate(GameDriver& game) {
  game.join();
  capture_cursor(game);
  game.client.press(KeyCode::F3);
  ASSERT_TRUE(game.play_until([&] {
    return game.world().resource<LookingAtInfo>().occlusion_texture.has_value() &&
           game.world().resource<client::net::ServerMetricsState>().latest.has_value();
  }));
}

// The ray hits the crate's collider, the world object's own entity; the textures are those of
// the model's mesh below it.
TEST(DebugOverlay, TheFiveTexturesOfAServedModelAreNamedAndPreviewed) {
  GameDriver game(kSlotsScenario);
  face_the_served_crate(game);
  const LookingAtInfo& info = game.world().resource<LookingAtInfo>();
  ASSERT_TRUE(info.entity.has_value());
  EXPECT_TRUE(game.world().has<client::net::ServerWorldObject>(*info.entity));
  EXPECT_EQ(info.entity_name, "CustomAsset WorldObjectId(9) (AssetId(1))");
  const std::string shown = text_with(game, game.client.single<client::systems::DebugInfoText>());
  // The model's textures are numbered as the loader reads the material's slots.
  EXPECT_NE(shown.find("\nAlbedo: texture_slots.glb (Texture0)\n"
                       "Normal: texture_slots.glb (Texture2)\n"
                       "Metallic/Rough: texture_slots.glb (Texture1)\n"
                       "Emissive: texture_slots.glb (Texture3)\n"
                       "Occlusion: texture_slots.glb (Texture4)\n"),
            std::string::npos)
      << shown;

  EXPECT_TRUE(game.client.shown<client::systems::DebugTexturePreview>());
  const auto& images = game.world().resource<engine::render::Assets<engine::render::Image>>();
  const std::map<client::systems::TextureSlot, std::uint32_t> widths = {
      {client::systems::TextureSlot::Albedo, 20},
      {client::systems::TextureSlot::Normal, 18},
      {client::systems::TextureSlot::MetallicRoughness, 16},
      {client::systems::TextureSlot::Emissive, 14},
      {client::systems::TextureSlot::Occlusion, 12}};
  int previewed = 0;
  for (auto [box, image] : game.world()
                               .query<const client::systems::DebugTextureImage,
                                      engine::Opt<const engine::ui::UiImage>>()) {
    ASSERT_NE(image, nullptr);
    const engine::render::Image* texture = images.get(image->image.id());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, widths.at(box.slot));
    ++previewed;
  }
  EXPECT_EQ(previewed, 5);
}

// With the looking-at block at its longest, the metrics and audio panels and the preview all
// shown, in the default window and the shortest one: the text covers no panel and each lies
// inside the window; the preview's images shrink, square, to fit. The two bottom-left panels keep
// their corner (and cover each other); without them the text keeps its own.
TEST(DebugOverlayLayout, TheOverlaysFitTheWindowWithoutCoveringEachOther) {
  GameDriver game(kSlotsScenario);
  face_the_served_crate(game);
  game.client.press(KeyCode::F6);
  game.client.press(KeyCode::F5);
  auto& world = game.world();
  const auto box = [&](engine::Entity e) { return world.get<engine::ui::ComputedNode>(e)->rect(); };
  const auto apart = [](engine::ui::Rect a, engine::ui::Rect b) {
    return a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
  };
  struct Case {
    std::uint32_t height;
    float image_side;
  };
  for (const Case c : {Case{720, 109}, Case{600, 85}}) {
    SCOPED_TRACE(c.height);
    {
      auto window = world.resource_mut<engine::window::Window>();
      window->physical_width = 1280;
      window->physical_height = c.height;
    }
    game.frames(3);
    const engine::ui::Rect text = box(game.client.single<client::systems::DebugInfoText>());
    const engine::ui::Rect metrics = box(game.client.single<client::net::ServerMetricsRoot>());
    const engine::ui::Rect preview =
        box(game.client.single<client::systems::DebugTexturePreview>());
    const engine::ui::Rect audio = box(game.client.single<client::audio::AudioDebugRoot>());
    ASSERT_TRUE(game.client.shown<client::systems::DebugInfoText>() &&
                game.client.shown<client::net::ServerMetricsRoot>() &&
                game.client.shown<client::audio::AudioDebugRoot>() &&
                game.client.shown<client::systems::DebugTexturePreview>());
    // The text at its longest, the metrics with their figures.
    ASSERT_NE(
        text_with(game, game.client.single<client::systems::DebugInfoText>()).find("Occlusion:"),
        std::string::npos);
    ASSERT_NE(text_with(game, game.client.single<client::net::ServerMetricsText>()).find("uptime"),
              std::string::npos);
    for (const engine::ui::Rect r : {text, metrics, audio, preview}) {
      EXPECT_GE(r.min.x, 0.0f);
      EXPECT_GE(r.min.y, 0.0f);
      EXPECT_LE(r.max.x, 1280.0f);
      EXPECT_LE(r.max.y, float(c.height));
    }
    EXPECT_TRUE(apart(text, metrics));
    EXPECT_TRUE(apart(text, audio));
    EXPECT_TRUE(apart(text, preview));
    EXPECT_EQ(metrics.min.x, 10.0f);
    EXPECT_EQ(metrics.max.y, float(c.height) - 10.0f);
    EXPECT_EQ(audio.min.x, 10.0f);
    EXPECT_EQ(audio.max.y, float(c.height) - 10.0f);
    EXPECT_EQ(text.min.x, std::max(metrics.max.x, audio.max.x) + 10.0f);
    EXPECT_EQ(text.min.y, 10.0f);
    for (engine::Entity image : game.all<client::systems::DebugTextureImage>()) {
      const glm::vec2 size = world.get<engine::ui::ComputedNode>(image)->size;
      EXPECT_EQ(size.x, c.image_side);
      EXPECT_EQ(size.y, c.image_side);
    }
  }
  game.client.press(KeyCode::F6);
  game.client.press(KeyCode::F5);
  game.frames(2);
  const engine::ui::Rect alone = box(game.client.single<client::systems::DebugInfoText>());
  EXPECT_EQ(alone.min.x, 10.0f);
  EXPECT_EQ(alone.min.y, 10.0f);
}

TEST(DebugOverlayAngles, CompassAndAnglesOfTheCamera) {
  struct Case {
    glm::vec3 forward;
    float yaw_degrees;
    const char* label;
  };
  const Case cases[] = {
      {{0, 0, -1}, 0.0f, "South (-Z)"},      {{1, 0, 0}, -90.0f, "East (+X)"},
      {{0, 0, 1}, 180.0f, "North (+Z)"},     {{-1, 0, 0}, 90.0f, "West (-X)"},
      {{-1, 0, -1}, 45.0f, "South-West"},    {{1, 0, 1}, -135.0f, "North-East"},
  };
  for (const Case& c : cases) {
    const engine::Transform camera =
        engine::Transform{}.looking_at(c.forward, {0, 1, 0});
    const auto angles = client::systems::camera_angles(camera.to_matrix());
    EXPECT_NEAR(std::abs(angles.yaw * 57.29578f), std::abs(c.yaw_degrees), 1e-3f) << c.label;
    EXPECT_NEAR(glm::distance(angles.forward, glm::normalize(c.forward)), 0.0f, 1e-6f);
    EXPECT_EQ(client::systems::compass_label(angles.yaw), c.label);
  }
  // Looking up is a positive pitch; a degenerate matrix faces "South (-Z)".
  const auto up = client::systems::camera_angles(
      engine::Transform{}.looking_at({0, 1, -1}, {0, 1, 0}).to_matrix());
  EXPECT_NEAR(up.pitch * 57.29578f, 45.0f, 1e-3f);
  const auto degenerate = client::systems::camera_angles(glm::mat4(0.0f));
  EXPECT_TRUE(std::isnan(degenerate.yaw));
  EXPECT_EQ(client::systems::compass_label(degenerate.yaw), "South (-Z)");
  EXPECT_EQ(client::systems::shown_texture_label("cache://a/b.png"), "a/b.png");
  EXPECT_EQ(client::systems::shown_texture_label("[embedded normal]"), "[embedded normal]");
}

}  // namespace
