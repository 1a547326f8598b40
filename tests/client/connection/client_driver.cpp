/*
 * Runs the client app without a window and feeds it input through the ECS world. The constructor
 * builds the app, puts the driver's own asset server, clipboard and resolver in place, and runs
 * one frame. After that each input helper writes a resource and steps frame(), which updates the
 * app and then starts a new input frame. A helper returns only once the app has processed its
 * input, so tests can check results straight away.
 */
#include "tests/client/connection/client_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_input.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/main_menu/server_address.hpp"

namespace test {
namespace {

// Text waiting to be typed; delivered in PreUpdate, where the window layer delivers it, so it
// lives as long as real typed text does.
struct PendingTypedText {
  std::vector<std::string> texts;
};

// The exchange empties the queue before the first message goes out, so each text is sent once, in
// the order it was queued.
void deliver_typed_text(engine::World& world) {
  for (std::string& text : std::exchange(world.resource_mut<PendingTypedText>()->texts, {}))
    world.write_message(engine::input::TextInput{std::move(text)});
}

}  // namespace

ClientDriver::ClientDriver(std::string server_text, std::string player_name,
                           const std::vector<std::pair<std::string, std::string>>& startup_files) {
  // The list names one file per line: "readme.txt" adds "readme.txt\n" here and is itself served
  // at /quarvel/readme.txt.
  std::string list;
  for (const auto& [name, content] : startup_files) {
    list += name + "\n";
    assets.serve("/quarvel/" + name, content);
  }
  if (!startup_files.empty()) assets.serve("/quarvel/startup.txt", list);
  client::AppConfig config;
  config.cache_dir = quarvel::app_dirs::asset_cache_root();
  // A fixed id, so that tests can compare the pending connection's client id with 42.
  config.client_id = 42;
  config.server_text = std::move(server_text);
  config.player_name = std::move(player_name);
  client::build_app(app_, config, client::Presentation::Headless);
  engine::window::add_input_types(app_);
  app_.init_resource<PendingTypedText>();
  app_.add_systems(engine::PreUpdate, engine::system<deliver_typed_text>());
  world().insert_resource(client::systems::StartupDownloadConfig{.asset_host = assets.base_url(),
                                                                 .cache_dir = config.cache_dir,
                                                                 .list_request = {},
                                                                 .entry_request = {},
                                                                 .check_request = {},
                                                                 .zip_limits = {}});
  // These callbacks and the resolver's below capture the driver's address, so it must stay where
  // it was built; its deleted copy constructor ensures that.
  world().insert_resource(client::ui::main_menu::MenuClipboard{
      [this]() -> std::optional<std::string> { return clipboard; },
      [this](std::string_view text) {
        clipboard = text;
        return true;
      }});
  world().insert_resource(client::ui::main_menu::ServerAddressResolver{
      [this](const std::string& host, std::uint16_t port) {
        // Recorded before the search, so a host missing from the map still counts as asked for; it
        // gets an empty list.
        lookups.push_back(fmt::format("{}:{}", host, port));
        auto known = hosts.find(host);
        return known == hosts.end() ? std::vector<engine::net::Address>{} : known->second;
      }});
  frame();
}

client::AppState ClientDriver::state() {
  return world().resource<engine::State<client::AppState>>().get();
}

void ClientDriver::frame(engine::Duration frame_time) {
  app_.update_by(frame_time);
  // Comes after the update, so input written between two calls is seen as new by exactly one
  // update.
  engine::window::begin_input_frame(world());
}

void ClientDriver::press(engine::input::KeyCode key,
                         const std::vector<engine::input::KeyCode>& held) {
  {
    // The inner scope lets go of the resource before the frame runs systems that use it.
    auto keys = world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
    for (auto modifier : held) keys->press(modifier);
    keys->press(key);
  }
  frame();
  auto keys = world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
  keys->release_all();
  // Without this the next frame would still see the keys as just released.
  keys->clear();
}

void ClientDriver::type(const std::string& text) {
  world().resource_mut<PendingTypedText>()->texts.push_back(text);
  frame();
}

void ClientDriver::click(engine::Entity node) {
  const auto* computed = world().get<engine::ui::ComputedNode>(node);
  if (!computed) abort_missing("ComputedNode");
  // The middle is the corner plus half the size: position (100, 40) and size (200, 60) give (200,
  // 70).
  world().resource_mut<engine::window::Window>()->cursor_position =
      computed->position + computed->size * 0.5f;
  using engine::input::MouseButton;
  world().resource_mut<engine::input::ButtonInput<MouseButton>>()->press(MouseButton::Left);
  frame();
  world().resource_mut<engine::input::ButtonInput<MouseButton>>()->release(MouseButton::Left);
  frame();
}

void ClientDriver::finish_start_up_sequence() {
  auto sequence = world().resource_mut<client::ui::main_menu::MenuTransitionState>();
  sequence->phase = client::ui::main_menu::MenuTransitionPhase::Done;
  sequence->fade_progress = 1.0f;
  frame();
}

void ClientDriver::abort_missing(const char* what) {
  std::fprintf(stderr, "test driver: no single %s\n", what);
  std::abort();
}

}  // namespace test
