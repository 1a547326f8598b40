#pragma once
// The client's side of a game: the join request once per connection with the status text in
// step with the connection, and the receive loop that drains the server's channels every frame.

#include "engine/ecs/world.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/server_message.hpp"

namespace client::net {

// Sends the join request on the first connected frame; shows a lost connection.
void handle_connection(engine::World& world);

// Drains channel 0 (to the dispatcher), then 2 (asset chunks), then 1 (state deltas), so the
// welcome, snapshot and spawns of a frame have set the tick and the id maps before its deltas
// are tested.
void receive_server_messages(engine::World& world);

// Applies a delta newer than `state.server_tick` to the remote players and world objects that
// exist; returns whether it was newer.
bool apply_state_delta(engine::World& world, ClientState& state,
                       const quarvel::protocol::ServerMessage::StateDelta& delta);

}  // namespace client::net
