#pragma once
// Cigarette smoke: the one smoke effect every emitter plays, the local exhale emitter steered
// from the camera and stopped when its time is up, and the remote players' exhales, spawned,
// steered, stopped and faded from the animation state the server sends.

#include <cstddef>
#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/render/particle_effect.hpp"

namespace client::gameplay::weapons {

struct SmokeEffectAssets {
  std::optional<engine::render::ParticleEffectHandle> effect;
};

// The local player's exhale emitter.
struct ExhaleSmokeEffect {
  float spawn_time = 0.0f;  // game-clock seconds
  float emit_duration = 0.0f;
  std::optional<float> stopped_at;
};

// A remote player's exhale emitter.
struct RemoteSmokeEffect {
  float spawn_time = 0.0f;
  float emit_duration = 0.0f;
  bool stopped = false;  // its duration ran out
};

// Switched-off emitters are despawned this long after, once their particles have died.
inline constexpr float kSmokeFadeSeconds = 7.0f;
// Fading emitters kept per remote player; older ones go at once. A smoker exhaling every
// couple of seconds has three fading; a server flipping the flag every frame would have hundreds.
inline constexpr std::size_t kFadingSmokeKept = 4;

// The "exhale_smoke" effect: 160 particles a second drifting up and widening over 4 to 6 s.
engine::render::ParticleEffect smoke_effect();

// Every frame in game: builds the smoke effect once.
void setup_smoke_effect(engine::World& world);
// Every frame in game: keeps the local emitters at the camera until their time is up, then
// stops them (queuing StopExhaling) and removes them once faded.
void update_exhale_smoke(engine::World& world);
// Every frame in game: the remote players' exhale emitters.
void update_remote_player_smoke(engine::World& world);
// Leaving the game: despawns the local emitters.
void cleanup_smoke_effects(engine::World& world);

}  // namespace client::gameplay::weapons
