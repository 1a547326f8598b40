/*
 * Drives a connection-layer server by hand: nothing is received or sent until the caller runs
 * step(). Each step moves the clock, drains connection events, then drains client messages channel
 * by channel, and sends packets last. Handlers run inside step() and get the server itself, so
 * they can answer through send(), which picks the channel from the message, or send_raw(), which
 * takes it from the caller.
 */
#include "tests/support/test_server/test_server.hpp"

#include "engine/net/udp_socket.hpp"
#include "src/network/connection_config.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"

namespace test {
namespace {

template <class T>
void keep_newest(std::deque<T>& log, T entry) {
  // Dropping the oldest entry before the push keeps the size at or below the limit: 1024 entries
  // become 1023, then 1024 again.
  if (log.size() == TestServer::kLogLimit) log.pop_front();
  log.push_back(std::move(entry));
}

}  // namespace

std::expected<TestServer, std::error_code> TestServer::start(engine::net::Address address,
                                                             std::size_t max_clients) {
  auto socket = engine::net::UdpSocket::bind(address);
  if (!socket) return std::unexpected(socket.error());
  // Its clients usually all run on one machine.
  engine::net::ServerConfig config{.protocol_id = quarvel::network::kProtocolId,
                                   .max_clients = max_clients,
                                   .max_clients_per_host = max_clients,
                                   .connection = quarvel::network::connection_config()};
  return TestServer(engine::net::Server(std::move(*socket), std::move(config)));
}

void TestServer::step(engine::net::Duration elapsed) {
  now_ += elapsed;
  // The clock has already moved, so the first update after a silence sees the whole gap at once.
  if (silent_) return;
  server_.update(now_);
  while (auto event = server_.next_event()) {
    // Logged before its handler runs, so a handler finds the event at the back of events().
    keep_newest(events_, *event);
    if (event->kind == engine::net::ServerEvent::Kind::ClientConnected && on_connect_)
      on_connect_(*this, event->client_id);
    if (event->kind == engine::net::ServerEvent::Kind::ClientDisconnected && on_disconnect_)
      on_disconnect_(*this, *event);
  }
  const std::size_t channels = quarvel::network::connection_config().channels.size();
  for (std::uint64_t client_id : server_.client_ids()) {
    for (std::uint8_t channel = 0; channel < channels; ++channel) {
      while (auto bytes = server_.receive_message(client_id, channel)) {
        ReceivedMessage received{client_id, channel, std::move(*bytes), std::nullopt};
        // Bytes that fail to decode are still logged and handed on, with `message` left empty.
        if (auto decoded = quarvel::protocol::decode_client_message(received.bytes))
          received.message = std::move(*decoded);
        // Runs before the move below empties `received`; the handler won't find this message in
        // received() yet.
        if (on_message_) on_message_(*this, received);
        keep_newest(received_, std::move(received));
      }
    }
  }
  // Comes last so that replies queued by the handlers above can leave in this same step.
  server_.send_packets(now_);
}

bool TestServer::send(std::uint64_t client_id, const quarvel::protocol::ServerMessage& message) {
  auto bytes =
      quarvel::protocol::expect_serialized_message(quarvel::protocol::serialize_message(message));
  return server_.send_message(client_id, quarvel::protocol::channel_for(message), std::move(bytes));
}

bool TestServer::send_raw(std::uint64_t client_id, std::uint8_t channel,
                          std::vector<std::uint8_t> bytes) {
  return server_.send_message(client_id, channel, std::move(bytes));
}

void TestServer::broadcast(const quarvel::protocol::ServerMessage& message) {
  for (std::uint64_t client_id : server_.client_ids()) send(client_id, message);
}

}  // namespace test
