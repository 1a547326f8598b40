#include "src/bin/client/net/client_send.hpp"

#include "engine/ecs/world.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"

namespace client::net {

void send_client_message(quarvel::network::NetworkClient& client,
                         const quarvel::protocol::ClientMessage& message) {
  client.send_message(
      quarvel::protocol::channel_for(message),
      quarvel::protocol::expect_serialized_message(quarvel::protocol::serialize_message(message)));
}

quarvel::network::NetworkClient* connected_client(engine::World& world) {
  auto client = world.get_resource_mut<quarvel::network::NetworkClient>();
  if (!client || !client.read().is_connected()) return nullptr;
  return &client.bypass_change_detection();
}

}  // namespace client::net
