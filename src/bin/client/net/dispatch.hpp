#pragma once
// The one place the client reacts to the server's reliable messages: every variant has an arm
// that updates `ClientState`, calls the helper of the part that owns the effect, or logs.

#include <cstdint>
#include <optional>

#include "engine/ecs/world.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/chat/chat_state.hpp"
#include "src/protocol/server_message.hpp"

namespace client::net {

// What the arms may touch: the receive system's resources, handed on for one message.
struct DispatchContext {
  engine::Commands& commands;
  ClientState& state;
  ui::chat::ChatState& chat;
  WorldObjectAssets objects;
  std::optional<engine::Entity> main_camera;  // when exactly one exists
  const gameplay::player_model::PlayerModelAsset* player_model;
  std::uint16_t anisotropic_filtering;
};

void handle_server_message(quarvel::protocol::ServerMessage message, DispatchContext& context);

}  // namespace client::net
