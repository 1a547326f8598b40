#pragma once
// The cigarette in hand: holding the left button tokes, releasing it exhales smoke for half the
// toke (at most 2 s), R flicks ash. Each step is queued as an action for the server; the
// actions the server forces on the local player are played without being sent back.

#include "engine/ecs/world.hpp"

namespace client::gameplay::weapons {

// Every frame in game, while neither the chat nor the spawn menu is open.
void handle_cigarette_input(engine::World& world);
// Every frame in game: plays the actions the server forced on the local player.
void process_forced_cigarette_actions(engine::World& world);
// Every fixed step in game: sends the queued actions on the reliable channel, or drops them
// while not connected.
void send_cigarette_actions(engine::World& world);
// Leaving the game.
void cleanup_cigarette_state(engine::World& world);

}  // namespace client::gameplay::weapons
