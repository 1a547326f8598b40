// quarvel-test-server [--scenario FILE] [--assets DIR] [--http-port PORT] [--authority] [ADDRESS]:
// a small game server to try the client against, on 127.0.0.1:5000 unless told otherwise. Every
// player who joins gets a run of the scenario: the built-in one (a lit field with a few objects and
// a player who walks in a circle and chats) or the file given. With --authority it spawns,
// removes, moves and welds objects on the players' requests as a game server does. On
// 127.0.0.1:5080 (--http-port) it serves a startup pack it makes (the client's sounds and the
// scenario's sounds and sky) and the posters' image. Scenario assets come from --assets, by
// default the folder of those the build makes (generate_served_assets.cpp).

#include <CLI/CLI.hpp>

#include <chrono>
#include <thread>

#include "engine/log/log.hpp"
#include "tests/support/fixtures/image_files.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/test_server/scripted_server.hpp"
#include "tests/support/test_server/served_assets.hpp"
#include "tests/support/test_server/startup_pack.hpp"

namespace {

constexpr std::string_view kLog = "test_server";
constexpr auto kTick = std::chrono::microseconds(16'667);

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Scripted game server for trying quarvel-client", "quarvel-test-server");
  std::string address_text = "127.0.0.1:5000";
  std::string scenario_path;
  std::string asset_folder = test::built_asset_folder().string();
  app.add_option("address", address_text, "Address to listen on")->capture_default_str();
  app.add_option("--scenario", scenario_path, "Scenario file to play for every joining player")
      ->type_name("FILE");
  app.add_option("--assets", asset_folder, "Folder the scenario's asset files are served from")
      ->type_name("DIR")
      ->capture_default_str();
  int http_port = 5080;
  app.add_option("--http-port", http_port,
                 "Port on 127.0.0.1 of the HTTP server of the startup pack and the posters' images")
      ->capture_default_str()
      ->check(CLI::Range(1, 65535));
  bool authority = false;
  app.add_flag("--authority", authority,
               "Act on the players' spawn, remove, physics-gun and weld requests");
  CLI11_PARSE(app, argc, argv);

  auto address = engine::net::Address::parse(address_text);
  if (!address) {
    engine::log::error(kLog, "Not an address with a port: {}", address_text);
    return 2;
  }
  // The built-in scenario's posters show an image this program serves on loopback, beside the
  // startup pack a client built with this address as its asset host fetches.
  test::HttpServer posters(test::HttpServer::Scheme::Http, http_port);
  posters.serve("/poster.png",
                test::HttpResource{.body = test::solid_png(64, 48, {230, 120, 30, 255}),
                                   .content_type = "image/png"});
  auto scenario = scenario_path.empty()
                      ? test::scenario::parse_scenario(test::scenario::with_http_base(
                            test::scenario::default_scenario_text(), posters.base_url()))
                      : test::scenario::load_scenario(scenario_path);
  if (!scenario) {
    engine::log::error(kLog, "Scenario refused: {}", scenario.error());
    return 2;
  }
  test::serve_startup_pack(posters, *scenario);
  engine::log::info(kLog, "Startup pack at {}/quarvel/startup.txt", posters.base_url());
  auto server = test::ScriptedServer::start(std::move(*scenario), *address, 64);
  if (!server) {
    engine::log::error(kLog, "Cannot bind {}: {}", address_text, server.error().message());
    return 1;
  }
  server->serve_assets_from(asset_folder);
  server->set_authority(authority);
  engine::log::info(kLog, "Listening on {}, playing {}", server->address().to_string(),
                    scenario_path.empty() ? "the built-in scenario" : scenario_path);

  auto last = std::chrono::steady_clock::now();
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    server->step(now - last);
    last = now;
    std::this_thread::sleep_until(now + kTick);
  }
}
