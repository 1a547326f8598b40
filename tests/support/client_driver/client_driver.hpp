#pragma once
// The client app as a person drives it, headless: keys, typed text and clicks go in frame by
// frame with a set clock; the per-user folders, the asset host, the clipboard, the name
// resolver and the server browser's resolver are local stand-ins, so nothing leaves the machine.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/address.hpp"
#include "engine/render/visibility.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace test {

// One editing step: a key going down with modifiers held, or text typed.
struct InputStep {
  std::optional<engine::input::KeyCode> key;
  std::vector<engine::input::KeyCode> held;
  std::string typed;
};
inline InputStep key(engine::input::KeyCode code) {
  return {code, {}, ""};
}
inline InputStep ctrl(engine::input::KeyCode code) {
  return {code, {engine::input::KeyCode::ControlLeft}, ""};
}
inline InputStep typed(std::string text) {
  return {std::nullopt, {}, std::move(text)};
}

// What the local asset host lists for the startup download: the name and content of each entry
// (a ".zip" entry is a pack the client unpacks into its cache).
using StartupFiles = std::vector<std::pair<std::string, std::string>>;

struct ClientDriverOptions {
  // What the connect panel shows at start.
  std::string server_text = "127.0.0.1:5000";
  std::string player_name = "Tester";
  // The startup entries the local asset host serves. Without them the download's record
  // belongs to the test: no worker starts, `finish_download` ends it.
  std::optional<StartupFiles> startup_files;
  engine::Duration frame = std::chrono::microseconds(16'667);
  std::uint64_t max_delta_ms = 250;
  // Run the first frame (the menu opens) in the constructor; off, a test can set up first.
  bool first_frame = true;
  // Runs after every frame with the frame's length: a server stepped in time with the client.
  std::function<void(engine::Duration)> after_frame;
};

class ClientDriver {
 public:
  explicit ClientDriver(ClientDriverOptions options = {});
  ClientDriver(const ClientDriver&) = delete;
  ClientDriver& operator=(const ClientDriver&) = delete;

  HeadlessApp& app() { return app_; }
  engine::World& world() { return app_.world(); }
  client::AppState state();
  // Requests `next` and runs the frame that enters it.
  void go_to(client::AppState next);

  // One frame (of the options' length unless given); then the keys that went down or up are
  // forgotten.
  void frame(std::optional<engine::Duration> frame_time = std::nullopt);
  void frames(int count);
  // `key` goes down with `held` held, for one frame; then all of them go up.
  void press(engine::input::KeyCode key, const std::vector<engine::input::KeyCode>& held = {});
  // `text` arrives as typed text in one frame.
  void type(const std::string& text);
  // One frame with `step`.
  void apply(const InputStep& step);
  // The cursor moves over the middle of `node`; the left button goes down in one frame and up
  // in the next.
  void click(engine::Entity node);
  // The cursor moves over the middle of `node` for one frame.
  void hover(engine::Entity node);
  // The wheel turns a line a frame over the panel that scrolls `node` until the node is wholly
  // in the panel's view, as a person does before clicking it. A node nothing scrolls is left as
  // it is.
  void scroll_into_view(engine::Entity node);

  // Whether `node` lies wholly inside the window and inside what its ancestors let it show (a
  // scrolling panel's view): where a pointer can reach all of it.
  bool in_view(engine::Entity node);
  // The enabled nodes of focus group `group` in their tab order.
  std::vector<engine::Entity> focus_order(std::string_view group);

  // Ends the download the test holds (see ClientDriverOptions::startup_files).
  void finish_download();
  // Ends the start-up sequence at once, as if the cross-fade had finished.
  void finish_start_up_sequence();
  const client::ui::main_menu::MenuTransitionState& transition();

  // The single entity with `Marker`; aborts the test run when there is not exactly one.
  template <class Marker>
  engine::Entity single() {
    auto found = world().query<engine::Entity, engine::With<Marker>>().single();
    if (!found) abort_missing(typeid(Marker).name());
    return std::get<0>(*found);
  }
  // Whether the single entity with `Marker` is set visible.
  template <class Marker>
  bool shown() {
    const auto* visibility = world().get<engine::render::Visibility>(single<Marker>());
    return visibility && *visibility == engine::render::Visibility::Visible;
  }

  TempAppDirs dirs;
  HttpServer assets;
  std::string clipboard;
  // What the resolvers answer for a host name (whatever the port asked for), and every
  // "host:port" the connect panel's resolver was asked for.
  std::map<std::string, std::vector<engine::net::Address>> hosts;
  std::vector<std::string> lookups;
  client::systems::StartupStatusHandle download =
      std::make_shared<client::systems::SharedStartupStatus>();

 private:
  [[noreturn]] static void abort_missing(const char* what);
  // Puts the cursor on the middle of `node`; a point outside the window fails the test.
  void point_at(engine::Entity node);

  struct BrowserHosts {
    std::mutex mutex;
    std::map<std::string, std::vector<engine::net::Address>> table;
  };
  std::shared_ptr<BrowserHosts> browser_hosts_ = std::make_shared<BrowserHosts>();
  ClientDriverOptions options_;
  HeadlessApp app_;
};

}  // namespace test
