#pragma once
// The urine stream: holding U sends a yellow particle stream along the view from just ahead of
// and below the player while a supply lasts (empty in 8 s, full again in 60 s); other players'
// streams follow their urination flag. Its systems run in every application state.

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "engine/app/app.hpp"
#include "engine/render/particle_effect.hpp"
#include "src/bin/client/gameplay/urination_state.hpp"
#include "src/protocol/ids.hpp"

namespace client::gameplay::urine {

struct UrineEffectAssets {
  std::optional<engine::render::ParticleEffectHandle> effect;
};

struct RemoteUrinationState {
  // The stream of each remote player whose urination flag is set.
  std::unordered_map<quarvel::protocol::PlayerId, engine::Entity> streams;
};

struct UrineStream {
  std::optional<quarvel::protocol::PlayerId> owner;  // none: the local player's
  bool stopped = false;
  float stopped_at = 0.0f;  // game-clock seconds, once stopped
};

// Stopped streams kept per player (the local one included); older ones go once their last
// particles have died, so a flag toggled without end leaves no more than this behind.
inline constexpr std::size_t kStoppedStreamsKept = 4;

// The "urine_stream" effect: 60 particles a second falling under gravity for 1 to 1.5 s.
engine::render::ParticleEffect urine_effect();

void setup_urine_effect(engine::World& world);
void handle_urination_input(engine::World& world);
void update_remote_player_urination(engine::World& world);
void cleanup_stopped_urine_streams(engine::World& world);
// Leaving the game: removes every stream; the supply carries over.
void cleanup_urine_effects(engine::World& world);

struct UrinationPlugin {
  void build(engine::App& app) const;
};

}  // namespace client::gameplay::urine
