#pragma once
// Closing a game on leaving it: the connection, the per-game records, and every entity and UI
// root the game made, so the next game starts clean.

#include "engine/ecs/world.hpp"
#include "src/bin/client/state.hpp"

namespace client {

// Disconnects and resets the per-game resources.
void cleanup_game_state(engine::World& world);
// Despawns the camera, the players, and the world with its lights.
void cleanup_game_entities(engine::World& world);
// Despawns the in-game overlays and the players' name labels.
void cleanup_game_ui_entities(engine::World& world);

// `ClientState` as a new game expects it; the player name and the last server tick stay.
void reset_for_next_game(ClientState& state);

}  // namespace client
