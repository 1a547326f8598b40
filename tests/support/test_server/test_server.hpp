#pragma once
// A scripted game server on the real connection layer and protocol, for tests and for a person
// who wants to try the client: it accepts clients, records every message it receives with its
// channel, and sends what the test (or the program's script) tells it to.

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

  const std::vector<ReceivedMessage>& received() const { return received_; }
  const std::vector<engine::net::ServerEvent>& events() const { return events_; }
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
  std::vector<ReceivedMessage> received_;
  std::vector<engine::net::ServerEvent> events_;
};

}  // namespace test
