/*
 * Builds what a stay in a game needs in one pass: ambient light, the main camera, the crosshair
 * and the overlays. The camera takes its projection and exposure from the settings resource. The
 * overlays share one copy of the fonts and are spawned in stacking order, so the order of the
 * calls decides what covers what. The weapon sounds come last and depend on an asset server being
 * present.
 */
#include "src/bin/client/game_setup.hpp"

#include "engine/assets/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/name.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/lights.hpp"
#include "engine/render/visibility.hpp"
#include "engine/render/volumetric_fog.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/camera_exposure.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/weapon_hud.hpp"
#include "src/bin/client/gameplay/weapon_sounds.hpp"
#include "src/bin/client/net/server_metrics.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/loading_indicator.hpp"
#include "src/bin/client/systems/texture_preview.hpp"
#include "src/bin/client/ui/chat/chat.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/net_graph/net_graph.hpp"
#include "src/bin/client/ui/scoreboard/scoreboard.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"

namespace client {
namespace {

constexpr std::string_view kLog = "client";

// The marker and the visibility sit on the full-window root, not on the dot, so a query for the
// marker finds the node that holds the whole crosshair.
void spawn_crosshair(engine::Commands& commands) {
  using namespace engine::ui;
  // Absolute positioning at 100 % by 100 % stretches the root over its parent's area, and centring
  // on both axes then puts its child in the middle at whatever window size.
  engine::Entity root =
      commands
          .spawn(gameplay::physgun::Crosshair{}, engine::render::Visibility::Visible,
                 Node{.position_type = PositionType::Absolute,
                      .justify_content = JustifyContent::Center,
                      .align_items = AlignItems::Center,
                      .width = percent(100),
                      .height = percent(100)})
          .id();
  engine::Entity dot = commands
                           .spawn(Node{.width = px(4), .height = px(4)},
                                  BackgroundColor{Color::srgba(1.0f, 1.0f, 1.0f, 0.8f)})
                           .id();
  // The dot has no position of its own; only as a child of the root is it centred.
  commands.entity(root).add_child(dot);
}

}  // namespace

void setup_game(engine::World& world) {
  engine::log::info(kLog, "Setting up game...");
  // Fetched without a check, so the settings must be in the world before this runs; the fonts and
  // the asset server may be absent.
  const GameSettings& settings = world.resource<GameSettings>();
  engine::Commands& commands = world.commands();

  commands.insert_resource(
      engine::render::AmbientLight{engine::ui::Color::srgb(0.7f, 0.8f, 1.0f).vec4(), 0.0f});

  engine::render::Camera3d camera;
  // The setting is in degrees and the projection takes radians: 90 becomes about 1.571. The camera
  // tool converts with the same constant, so an unchanged setting gives exactly the same float
  // there.
  camera.projection = engine::render::PerspectiveProjection{settings.fov * kDegreesToRadians, 0.1f,
                                                            settings.render_distance};
  // Spatial sounds are heard from the camera.
  engine::Entity main_camera =
      commands
          .spawn(engine::Name{"Camera"}, camera, MainCamera{}, engine::audio::SpatialListener{},
                 engine::Transform{}, engine::GlobalTransform{})
          .id();
  // Fog volumes come from the fog machines; the camera marches them in 64 steps.
  commands.entity(main_camera)
      .insert(engine::render::VolumetricFog{glm::vec4(1.0f), 0.0f, 0.0f, 64});
  // An exposure mode that yields no value leaves the camera without the component.
  if (auto auto_exposure = auto_exposure_for(settings.exposure_mode))
    commands.entity(main_camera).insert(*auto_exposure);

  // Spawned ahead of the overlays, so they draw over it.
  spawn_crosshair(commands);
  // With no font resource the overlays are still built, from default-constructed fonts.
  const auto* loaded = world.get_resource<ui::hud::UiFonts>();
  const ui::hud::UiFonts fonts = loaded ? *loaded : ui::hud::UiFonts{};
  // Overlays spawned later draw over earlier ones: the spawn menu lies beneath the others.
  ui::spawnmenu::spawn_spawn_menu_ui(commands, fonts);
  systems::spawn_loading_indicator(commands, fonts.regular);
  systems::spawn_debug_texture_preview(commands, fonts);
  ui::net_graph::spawn_net_graph_ui(commands, fonts);
  audio::spawn_audio_debug_ui(commands, fonts);
  net::spawn_server_metrics_overlay(commands, fonts);
  ui::chat::spawn_chat_ui(commands, fonts);
  ui::scoreboard::spawn_scoreboard_ui(commands, fonts);
  gameplay::weapons::spawn_weapon_hud(commands, fonts);
  // Without an asset server neither sound resource is inserted here, and the rest of the setup
  // stands.
  if (const auto* server = world.get_resource<engine::assets::AssetServer>()) {
    commands.insert_resource(gameplay::weapons::load_toolgun_sounds(*server));
    commands.insert_resource(gameplay::weapons::load_weapon_sounds(*server));
  }
}

}  // namespace client
