#pragma once
// A game server on the real connection layer and protocol, for tests and for the scripted
// server: it accepts clients, keeps the latest messages it received with their channels, and
// sends what the test (or the scenario) tells it to.

#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/net/server.hpp"
#include "src/protocol/client_message.hpp"
#include "src/protocol/server_message.hpp"

namespace test {

struct ReceivedMessage {
  std::uint64_t client_id = 0;
  std::uint8_t channel = 0;
  std::vector<std::uint8_t> bytes;
  std::optional<quarvel::protocol::ClientMessage> message;  // when the bytes decode
};

class TestServer {
 public:
  using ConnectHandler = std::function<void(TestServer&, std::uint64_t client_id)>;
  using DisconnectHandler = std::function<void(TestServer&, const engine::net::ServerEvent&)>;
  using MessageHandler = std::function<void(TestServer&, const ReceivedMessage&)>;

  // Binds `address` (loopback and a free port by default) with the game's channels and
  // protocol id.
  static std::expected<TestServer, std::error_code> start(
      engine::net::Address address = engine::net::Address::loopback(engine::net::Family::V4, 0),
      std::size_t max_clients = 8);

  engine::net::Address address() const { return server_.local_address(); }
  // Advances the server's own clock by `elapsed`, receives, runs the handlers, and sends.
  void step(engine::net::Duration elapsed);
  // While silent the server neither reads nor sends, so its clients time out.
  void set_silent(bool silent) { silent_ = silent; }

  void on_connect(ConnectHandler handler) { on_connect_ = std::move(handler); }
  void on_message(MessageHandler handler) { on_message_ = std::move(handler); }
  void on_disconnect(DisconnectHandler handler) { on_disconnect_ = std::move(handler); }

  // The latest messages and connection events, oldest first; a long run keeps only the newest
  // kLogLimit of each.
  static constexpr std::size_t kLogLimit = 1024;
  const std::deque<ReceivedMessage>& received() const { return received_; }
  const std::deque<engine::net::ServerEvent>& events() const { return events_; }
  std::vector<std::uint64_t> clients() const { return server_.client_ids(); }
  engine::net::Server& connection_layer() { return server_; }

  // Encodes `message` and sends it on the channel the protocol gives it.
  bool send(std::uint64_t client_id, const quarvel::protocol::ServerMessage& message);
  bool send_raw(std::uint64_t client_id, std::uint8_t channel, std::vector<std::uint8_t> bytes);
  void broadcast(const quarvel::protocol::ServerMessage& message);
  void disconnect(std::uint64_t client_id) { server_.disconnect(client_id); }

 private:
  explicit TestServer(engine::net::Server server) : server_(std::move(server)) {}

  engine::net::Server server_;
  engine::net::Duration now_{};
  bool silent_ = false;
  ConnectHandler on_connect_;
  MessageHandler on_message_;
  DisconnectHandler on_disconnect_;
  std::deque<ReceivedMessage> received_;
  std::deque<engine::net::ServerEvent> events_;
};

}  // namespace test
