#pragma once
// The one place the client reacts to the server's reliable messages: every variant has an arm
// that updates `ClientState`, calls the helper of the part that owns the effect, or logs.

#include <cstdint>
#include <optional>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/gameplay/player_model.hpp"
#include "src/bin/client/net/frame_budget.hpp"
#include "src/bin/client/net/world_objects.hpp"
#include "src/bin/client/rendering/particle_effects.hpp"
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
  // Server sounds: where samples load from, where started sounds are recorded, where stops wait.
  const engine::assets::AssetServer* asset_server = nullptr;
  audio::AudioInstanceTracker* sounds = nullptr;
  PendingEffectStops* effect_stops = nullptr;
  // Particle effects: the built ones, the game clock's elapsed seconds, and how many play
  // (counted on as the arm spawns more).
  const rendering::ParticleEffectAssets* particle_effects = nullptr;
  float elapsed_seconds = 0.0f;
  std::size_t live_particle_effects = 0;
  // Sounds the server started that play (counted on as the arms start more).
  std::size_t playing_server_sounds = 0;
  // The frame's budget for spawns, when the receive loop keeps one.
  FrameBudget* budget = nullptr;
};

// How far a snapshot spread over frames has come.
struct SnapshotProgress {
  std::size_t players = 0;
  std::size_t objects = 0;
};

// A snapshot's log line and tick; its lists are cut to what a game may hold.
void begin_snapshot(quarvel::protocol::ServerMessage::StateSnapshot& snapshot,
                    DispatchContext& context);
// Spawns the snapshot's players and objects from `progress` on, in order, while the context's
// budget lasts; true once every entry is done.
bool continue_snapshot(const quarvel::protocol::ServerMessage::StateSnapshot& snapshot,
                       SnapshotProgress& progress, DispatchContext& context);

void handle_server_message(quarvel::protocol::ServerMessage message, DispatchContext& context);

}  // namespace client::net
