#pragma once
// The headless client and the scripted server on loopback, stepped together frame by frame:
// the client joins the way the connect panel makes it, and plays the scenario's game. Keys,
// typed text and clicks go in through `client`, which steps the server with each frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "src/bin/client/app_state.hpp"
#include "src/bin/client/state.hpp"
#include "tests/support/client_driver/client_driver.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/test_server/scripted_server.hpp"

namespace test {

// A ground plane with the local player standing on it, joined.
inline constexpr std::string_view kFlatGroundGame = R"(
0 welcome
0 piece name=Ground shape=plane
0 geometry
0 snapshot spawn=0,1.2575,0
0 joined
)";

class GameDriver {
 public:
  static constexpr engine::Duration kFrame = std::chrono::microseconds(16'667);

  // With `draw`, the client also renders each frame on the software GPU into an image of
  // `size` (kWidth by kHeight unless given). With `startup_files`, the local asset host serves
  // them and the client's startup download fetches them from the first frame on; without, no
  // download runs.
  explicit GameDriver(std::string_view scenario, bool draw = false,
                      std::optional<StartupFiles> startup_files = std::nullopt,
                      std::pair<std::uint32_t, std::uint32_t> size = {kWidth, kHeight});
  // Another client of `host`'s server, which joins as `client_id`; a frame of either client is
  // a tick of the server.
  GameDriver(GameDriver& host, std::uint64_t client_id);
  GameDriver(const GameDriver&) = delete;
  GameDriver& operator=(const GameDriver&) = delete;

  engine::World& world() { return app.world(); }
  const client::ClientState& state() { return world().resource<client::ClientState>(); }
  client::AppState app_state();

  // One client frame and one server tick.
  void frame();
  void frames(int count);
  // Runs frames of no length (the game's clock stands still) until `done` holds, for work on
  // the task pools such as a sound being decoded; false when it still does not after `limit`
  // of real time.
  bool settle(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs frames, each with a frame of every driver `alongside`, until `done` holds; false when
  // it still does not after `limit` both of game time and of real time. A wait for the game's
  // own clock so gets all its frames however busy the machine is, and a wait for work on the
  // task pools gets all its real time however fast the frames run.
  bool play_until(const std::function<bool()>& done,
                  std::initializer_list<GameDriver*> alongside = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Connects as `name` and runs until the server's welcome has arrived.
  void join(std::string name = "Tester");
  // Back to the main menu, as the pause menu's button does.
  void leave();

  // The last drawn frame as RGBA bytes, top row first; written as `name`.png into
  // $QUARVEL_RENDER_SNAPSHOTS when that is set, for a person to look at.
  std::vector<std::uint8_t> screenshot(std::string_view name);
  static constexpr std::uint32_t kWidth = 320, kHeight = 180;

  template <class... C>
  std::vector<engine::Entity> all() {
    return app.entities_with<C...>();
  }

 private:
  std::optional<ScriptedServer> own_server_;  // none in a client of another driver's server
  std::pair<std::uint32_t, std::uint32_t> size_{kWidth, kHeight};
  std::uint64_t client_id_ = 42;

 public:
  ScriptedServer& server;
  ClientDriver client;
  HeadlessApp& app;
};

}  // namespace test
