#include "src/bin/client/net/client_send.hpp"

#include "engine/ecs/world.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"

namespace client::net {

// Written into storage the channel is done with, so the state sent every tick allocates nothing.
void send_client_message(quarvel::network::NetworkClient& client,
                         const quarvel::protocol::ClientMessage& message) {
  const std::uint8_t channel = quarvel::protocol::channel_for(message);
  std::vector<std::uint8_t> bytes = client.take_message_buffer(channel);
  quarvel::protocol::expect_serialized_message(
      quarvel::protocol::serialize_message(message, bytes));
  client.send_message(channel, std::move(bytes));
}

quarvel::network::NetworkClient* connected_client(engine::World& world) {
  auto client = world.get_resource_mut<quarvel::network::NetworkClient>();
  if (!client || !client.read().is_connected()) return nullptr;
  return &client.bypass_change_detection();
}

}  // namespace client::net
