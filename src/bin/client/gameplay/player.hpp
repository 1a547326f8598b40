#pragma once
// Player entities: the local player, the remote players with their view and action state as
// the server streams it, their model child and the remote players' name labels.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ecs/world.hpp"
#include "engine/physics/character_controller.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/vector_types.hpp"

namespace client::gameplay::player {

// A remote player's state as the server last sent it.
struct PlayerYaw {
  float value = 0.0f;  // body yaw, radians
};
struct PlayerLookPitch {
  float value = 0.0f;  // radians
};
struct PlayerEquippedWeapon {
  std::uint8_t value = 0;  // in the order of `Weapon`
};
struct PlayerIsToking {
  bool value = false;
};
struct PlayerIsUrinating {
  bool value = false;
};

// Marks the model child of a player entity.
struct PlayerModelMarker {};
// A name label over a remote player: the player entity it follows.
struct Nametag {
  engine::Entity player;
};
struct NametagContainer {};

// Where the local player stands when nothing else says: above the middle of the world.
inline constexpr quarvel::protocol::Vec3 kDefaultSpawn{0.0f, 10.0f, 0.0f};

// The character controller of the local player and its capsule (also when it leaves a seat).
engine::physics::CharacterController local_player_controller();
engine::physics::Collider local_player_collider();

// Queues the local player at `position` (kDefaultSpawn when absent), with the model child when
// a model is given, and links `camera` to the player's eye.
void spawn_local_player(engine::Commands& commands, quarvel::protocol::PlayerId id,
                        std::optional<engine::Entity> camera,
                        const player_model::PlayerModelAsset* model,
                        std::optional<quarvel::protocol::Vec3> position);

// Queues a remote player at kDefaultSpawn with its model child and its name label, and records
// it in `state.player_entities` at once.
void spawn_remote_player(engine::Commands& commands, ClientState& state,
                         quarvel::protocol::PlayerId id, std::string_view name,
                         const player_model::PlayerModelAsset* model);

}  // namespace client::gameplay::player
