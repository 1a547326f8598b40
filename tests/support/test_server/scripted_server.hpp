#pragma once
// The scripted game server: every client that sends a join request gets a player id of its own
// (never handed out twice) and its own run of the scenario, timed from its join. Between real
// players it does what a game server does: each sees the others join, move, chat and leave.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "tests/support/test_server/scenario.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace test {

class ScriptedServer {
 public:
  static std::expected<ScriptedServer, std::error_code> start(
      scenario::Scenario scenario,
      engine::net::Address address = engine::net::Address::loopback(engine::net::Family::V4, 0),
      std::size_t max_clients = 8);
  ScriptedServer(ScriptedServer&&) noexcept;
  ScriptedServer& operator=(ScriptedServer&&) noexcept;
  ~ScriptedServer();

  // Advances the server clock by `elapsed` (one server tick): runs the scenario steps that have
  // come due, moves the walking players, then receives and sends.
  void step(engine::net::Duration elapsed);

  // With authority on, the server acts on the clients' spawn, remove, physics-gun and weld
  // requests for every client (see authority.hpp); a scenario can switch it too.
  void set_authority(bool on);

  // The folder the scenario's `asset` files are read from; at first the one the build makes.
  void serve_assets_from(std::filesystem::path folder);

  engine::net::Address address() const;
  TestServer& transport();
  // Whether a scenario's flood is still being sent to some client.
  bool flooding() const;
  // The player id the client joined as, while it is in the game.
  std::optional<quarvel::protocol::PlayerId> player_of(std::uint64_t client_id) const;

 private:
  struct Host;
  explicit ScriptedServer(std::unique_ptr<Host> host);
  std::unique_ptr<Host> host_;
};

}  // namespace test
