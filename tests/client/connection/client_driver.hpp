#pragma once
// The client app as a person drives it, headless: keys, typed text and clicks go in frame by
// frame with a set clock; the per-user folders, the asset host, the clipboard and the name
// resolver are local stand-ins.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/address.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/app_state.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/http_server/http_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace test {

class ClientDriver {
 public:
  // Builds the app with the connect panel showing `server_text` and `player_name`, and runs
  // its first frame: the menu opens and the startup download asks `assets` for a pack that
  // holds `startup_files` (name and content each).
  explicit ClientDriver(std::string server_text = "127.0.0.1:5000",
                        std::string player_name = "Tester",
                        const std::vector<std::pair<std::string, std::string>>& startup_files = {});
  ClientDriver(const ClientDriver&) = delete;
  ClientDriver& operator=(const ClientDriver&) = delete;

  HeadlessApp& app() { return app_; }
  engine::World& world() { return app_.world(); }
  client::AppState state();

  // One frame of `frame_time`; then the keys that went down or up are forgotten.
  void frame(engine::Duration frame_time = std::chrono::microseconds(16'667));
  // `key` goes down with `held` held, for one frame; then all of them go up.
  void press(engine::input::KeyCode key, const std::vector<engine::input::KeyCode>& held = {});
  // `text` arrives as typed text in one frame.
  void type(const std::string& text);
  // The cursor moves over the middle of `node`; the left button goes down in one frame and up
  // in the next.
  void click(engine::Entity node);
  // Ends the start-up sequence at once, as if the cross-fade had finished.
  void finish_start_up_sequence();
  // The single entity with `Marker`; aborts the test run when there is not exactly one.
  template <class Marker>
  engine::Entity single() {
    auto found = world().query<engine::Entity, engine::With<Marker>>().single();
    if (!found) abort_missing(typeid(Marker).name());
    return std::get<0>(*found);
  }

  TempAppDirs dirs;
  HttpServer assets;
  std::string clipboard;
  // What the resolver answers for a host name (whatever the port asked for), and every
  // "host:port" it was asked for.
  std::map<std::string, std::vector<engine::net::Address>> hosts;
  std::vector<std::string> lookups;

 private:
  [[noreturn]] static void abort_missing(const char* marker);

  HeadlessApp app_;
};

}  // namespace test
