#pragma once
// Keeping the players' looks in step each frame: models turned to where their players look,
// and the remote players' name labels over their heads.

#include "engine/ecs/world.hpp"

namespace client::gameplay::player {

// A name label floats this far above its player's origin.
inline constexpr float kNametagHeight = 2.1f;

// Turns the local player's model to the main camera's yaw (models face yaw + pi).
void sync_player_model_rotation(engine::World& world);
// Turns each remote player's model to its `PlayerYaw`.
void sync_remote_player_model_rotation(engine::World& world);
// Places each name label over its player's head, or hides it behind the camera, outside the
// window or without its player.
void update_nametags(engine::World& world);
// Despawns the labels of players that are gone.
void cleanup_orphaned_nametags(engine::World& world);

}  // namespace client::gameplay::player
