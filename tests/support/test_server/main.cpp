// quarvel-test-server [address]: a small game server to try the client against, on
// 127.0.0.1:5000 unless told otherwise. It welcomes each player who joins, echoes chat to
// everyone, and logs every message it receives.

#include <chrono>
#include <map>
#include <thread>

#include "engine/log/log.hpp"
#include "tests/support/test_server/test_server.hpp"

namespace {

constexpr std::string_view kLog = "test_server";
constexpr auto kFrame = std::chrono::microseconds(16'667);

namespace protocol = quarvel::protocol;

void run_script(test::TestServer& server, const test::ReceivedMessage& received,
                std::map<std::uint64_t, protocol::PlayerId>& players, std::uint64_t tick) {
  engine::log::info(
      kLog, "Client {} sent {} bytes on channel {} (variant {})", received.client_id,
      received.bytes.size(), received.channel,
      received.message ? std::to_string(received.message->value.index()) : "undecodable");
  if (!received.message) return;
  if (auto* join = std::get_if<protocol::ClientMessage::JoinRequest>(&received.message->value)) {
    protocol::PlayerId id{players.size() + 1};
    players[received.client_id] = id;
    server.send(received.client_id, protocol::ServerMessage{protocol::ServerMessage::Welcome{
                                        id, tick, "quarvel-test-server"}});
    server.broadcast(protocol::ServerMessage{
        protocol::ServerMessage::PlayerJoined{id, join->player_name, {0.2f, 0.6f, 1.0f}}});
    engine::log::info(kLog, "{} joined as player {}", join->player_name, id.value);
  } else if (auto* chat =
                 std::get_if<protocol::ClientMessage::ChatSend>(&received.message->value)) {
    auto player = players.find(received.client_id);
    if (player != players.end())
      server.broadcast(protocol::ServerMessage{
          protocol::ServerMessage::ChatBroadcast{player->second, chat->text}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string text = argc > 1 ? argv[1] : "127.0.0.1:5000";
  auto address = engine::net::Address::parse(text);
  if (!address) {
    engine::log::error(kLog, "Not an address with a port: {}", text);
    return 2;
  }
  auto server = test::TestServer::start(*address);
  if (!server) {
    engine::log::error(kLog, "Cannot bind {}: {}", text, server.error().message());
    return 1;
  }
  engine::log::info(kLog, "Listening on {}", server->address().to_string());

  std::map<std::uint64_t, protocol::PlayerId> players;
  std::uint64_t tick = 0;
  server->on_connect([](test::TestServer&, std::uint64_t id) {
    engine::log::info(kLog, "Client {} connected", id);
  });
  server->on_message([&](test::TestServer& s, const test::ReceivedMessage& received) {
    run_script(s, received, players, tick);
  });
  std::size_t events_seen = 0;
  auto last = std::chrono::steady_clock::now();
  for (;; ++tick) {
    auto now = std::chrono::steady_clock::now();
    server->step(now - last);
    last = now;
    for (; events_seen < server->events().size(); ++events_seen) {
      const auto& event = server->events()[events_seen];
      if (event.kind != engine::net::ServerEvent::Kind::ClientDisconnected) continue;
      engine::log::info(kLog, "Client {} disconnected: {}", event.client_id,
                        event.reason ? engine::net::to_string(*event.reason) : "unknown");
      auto player = players.find(event.client_id);
      if (player != players.end()) {
        server->broadcast(
            protocol::ServerMessage{protocol::ServerMessage::PlayerLeft{player->second}});
        players.erase(player);
      }
    }
    std::this_thread::sleep_until(now + kFrame);
  }
}
