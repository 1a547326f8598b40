/*
 * Runs a client and a scripted server in lockstep for tests: each client frame calls a hook that
 * steps the server by the same elapsed time. The constructors wire this hook and run a first
 * frame, join() then requests the connection, and the waiting methods advance frames until a
 * condition holds. A second driver built from a host shares the host's server, so frames of both
 * move its script forward.
 */
#include "tests/client/game/game_driver.hpp"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "engine/render/render_plugin.hpp"
#include "src/network/client_resources.hpp"

namespace test {

namespace {

ClientDriverOptions stepping(ScriptedServer& server,
                             std::optional<StartupFiles> startup_files = std::nullopt) {
  ClientDriverOptions options;
  options.startup_files = std::move(startup_files);
  // The constructors run the first frame themselves, which leaves room to add the render plugin
  // before it.
  options.first_frame = false;
  // The hook keeps a reference, so the server must outlive the client.
  options.after_frame = [&server](engine::Duration elapsed) { server.step(elapsed); };
  return options;
}

}  // namespace

GameDriver::GameDriver(std::string_view scenario, bool draw,
                       std::optional<StartupFiles> startup_files,
                       std::pair<std::uint32_t, std::uint32_t> size)
    : own_server_(ScriptedServer::start(scenario::parse_scenario(scenario).value()).value()),
      size_(size),
      server(*own_server_),
      client(stepping(server, std::move(startup_files))),
      app(client.app()) {
  if (draw) {
    engine::render::use_software_driver_if_unset();
    app.add_plugins(engine::render::RenderPlugin{{size.first, size.second}});
  }
  frame();
}

// own_server_ stays empty here, so the host must outlive this driver.
GameDriver::GameDriver(GameDriver& host, std::uint64_t client_id)
    : client_id_(client_id), server(host.server), client(stepping(server)), app(client.app()) {
  frame();
}

client::AppState GameDriver::app_state() {
  return world().resource<engine::State<client::AppState>>().get();
}

void GameDriver::frame() {
  client.frame(kFrame);
}

void GameDriver::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

bool GameDriver::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Zero elapsed time gives the pools real time without advancing the game.
    client.frame(engine::Duration::zero());
  }
  return true;
}

bool GameDriver::play_until(const std::function<bool()>& done,
                            std::initializer_list<GameDriver*> alongside,
                            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  engine::Duration played{};
  while (!done()) {
    // Both limits must pass: at 16.667 ms a frame, the default 10 s takes 600 frames (10.0002 s),
    // even if they run faster than real time.
    if (played > limit && std::chrono::steady_clock::now() > deadline) return false;
    frame();
    played += kFrame;
    for (GameDriver* other : alongside) other->frame();
  }
  return true;
}

void GameDriver::join(std::string name) {
  world().resource_mut<client::ClientState>()->player_name = std::move(name);
  // The name, address and id are filled in before the switch to Connecting, so they are in place
  // when the next frame runs.
  auto pending = world().resource_mut<quarvel::network::PendingConnection>();
  pending->server_addr = server.address();
  pending->client_id = client_id_;
  world().resource_mut<engine::NextState<client::AppState>>()->set(client::AppState::Connecting);
  // Gives up after 300 frames, about 5 s of game time; a failed ASSERT below ends only join(), not
  // the calling test.
  for (int i = 0; i < 300 && !state().local_player_id; ++i) frame();
  ASSERT_EQ(app_state(), client::AppState::InGame);
  ASSERT_TRUE(state().local_player_id.has_value()) << "no welcome";
}

std::vector<std::uint8_t> GameDriver::screenshot(std::string_view name) {
  auto pixels = world().resource<engine::render::RenderContext>().renderer->read_pixels();
  EXPECT_TRUE(pixels.has_value()) << pixels.error();
  if (!pixels) return {};
  if (const char* dir = std::getenv("QUARVEL_RENDER_SNAPSHOTS")) {
    std::filesystem::create_directories(dir);
    const std::string path = (std::filesystem::path(dir) / name).string() + ".png";
    // The row stride is width times 4 bytes, 1280 at the default width. size_ comes from the
    // constructor, so a render plugin added later must use the same size.
    stbi_write_png(path.c_str(), static_cast<int>(size_.first), static_cast<int>(size_.second), 4,
                   pixels->data(), static_cast<int>(size_.first * 4));
  }
  return std::move(*pixels);
}

void GameDriver::leave() {
  world().resource_mut<engine::NextState<client::AppState>>()->set(client::AppState::MainMenu);
  frame();
}

}  // namespace test
