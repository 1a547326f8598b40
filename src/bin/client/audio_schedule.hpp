#pragma once
// The audio's part of the schedule: the menu's music and button sounds, collision sounds, the
// overlay's systems in the game and its reset when the game is left.

#include "engine/app/app.hpp"

namespace client {

void add_audio_systems(engine::App& app);

}  // namespace client
