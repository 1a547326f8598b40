#pragma once
// The game's part of the schedule: entering and leaving `InGame`, the systems that run while
// in it, and the receive loop that runs in every state.

#include "engine/app/app.hpp"

namespace client {

// The resources the game's systems share, at their start-up values.
void insert_game_resources(engine::App& app);
void add_game_systems(engine::App& app);

}  // namespace client
