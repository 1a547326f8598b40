#include "src/bin/client/game_schedule.hpp"

#include "engine/assets/asset_plugin.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/game_cleanup.hpp"
#include "src/bin/client/game_setup.hpp"
#include "src/bin/client/gameplay/physgun_state.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client.hpp"
#include "src/bin/client/net/router_model.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "src/bin/client/rendering/fallback_texture.hpp"
#include "src/bin/client/rendering/skybox.hpp"
#include "src/bin/client/systems/debug_gizmos.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/bin/client/ui/hud/hud.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"

namespace client {

void insert_game_resources(engine::App& app) {
  engine::assets::init_asset<engine::render::Mesh>(app);
  engine::assets::init_asset<engine::render::StandardMaterial>(app);
  app.init_resource<gameplay::physgun::PhysgunState>();
  app.init_resource<gameplay::weapons::WeaponState>();
  app.init_resource<ui::chat::ChatState>();
  app.init_resource<ui::spawnmenu::SpawnMenuState>();
}

void add_game_systems(engine::App& app) {
  const auto in_game = engine::in_state(AppState::InGame);
  // Chained: each later set-up sees what the earlier ones spawned.
  app.add_systems(
      engine::on_enter(AppState::InGame),
      engine::chain<setup_game, ui::hud::setup_ui, gameplay::player_model::setup_player_model,
                    net::install_router_model, audio::setup_collision_sounds,
                    systems::init_physics_debug_gizmos>());
  app.add_systems(engine::on_exit(AppState::InGame),
                  engine::systems<rendering::cleanup_skybox, cleanup_game_state,
                                  cleanup_game_entities, cleanup_game_ui_entities,
                                  ui::hud::cleanup_game_ui, net::cleanup_server_sounds>());
  app.add_systems(
      engine::Update,
      engine::systems<net::handle_connection, ui::hud::update_ui, ui::hud::update_version_text>()
          .run_if(in_game));
  app.add_systems(engine::Update, engine::systems<rendering::replace_failed_textures,
                                                  rendering::load_hdri, rendering::apply_skybox>()
                                      .run_if(in_game));
  // Every state: messages that arrive while connecting are handled too, and so are stops.
  app.add_systems(engine::Update, engine::system<net::receive_server_messages>());
  app.add_systems(engine::Update, engine::system<net::stop_running_effects>());
}

}  // namespace client
