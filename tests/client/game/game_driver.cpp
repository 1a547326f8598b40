#include "tests/client/game/game_driver.hpp"

#include <gtest/gtest.h>

#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/network/client_resources.hpp"

namespace test {

GameDriver::GameDriver(std::string_view scenario)
    : server(ScriptedServer::start(scenario::parse_scenario(scenario).value()).value()) {
  client::AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  config.client_id = 42;
  client::build_app(app, config, client::Presentation::Headless);
  // The startup pack counts as fetched; a worker started anyway finds a closed local port.
  app.insert_resource(client::systems::StartupDownloadConfig{.asset_host = "http://127.0.0.1:1"});
  app.insert_resource(client::systems::StartupAssetState{
      std::make_shared<client::systems::SharedStartupStatus>(), true});
  frame();
}

client::AppState GameDriver::app_state() {
  return world().resource<engine::State<client::AppState>>().get();
}

void GameDriver::frame() {
  app.update_by(kFrame);
  server.step(kFrame);
}

void GameDriver::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void GameDriver::join(std::string name) {
  world().resource_mut<client::ClientState>()->player_name = std::move(name);
  auto pending = world().resource_mut<quarvel::network::PendingConnection>();
  pending->server_addr = server.address();
  pending->client_id = 42;
  world().resource_mut<engine::NextState<client::AppState>>()->set(client::AppState::Connecting);
  for (int i = 0; i < 300 && !state().local_player_id; ++i) frame();
  ASSERT_EQ(app_state(), client::AppState::InGame);
  ASSERT_TRUE(state().local_player_id.has_value()) << "no welcome";
}

void GameDriver::leave() {
  world().resource_mut<engine::NextState<client::AppState>>()->set(client::AppState::MainMenu);
  frame();
}

}  // namespace test
