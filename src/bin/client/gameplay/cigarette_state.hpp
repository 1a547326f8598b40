#pragma once
// The local cigarette's state and send queue, and the bookkeeping of the remote players'
// cigarettes and smoke, shared by the cigarette's input, viewmodels, ash and smoke.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "src/protocol/player_records.hpp"

namespace client::gameplay::weapons {

struct CigaretteState {
  std::vector<quarvel::protocol::CigaretteAction> pending_actions;  // oldest first
  std::optional<engine::Entity> viewmodel_entity;  // root of the first-person cigarette
  std::optional<engine::Entity> smoke_entity;      // the latest local exhale emitter
  float last_ash_flick = 0.0f;                     // game-clock seconds
  float toke_duration = 0.0f;                      // seconds of the current toke
  bool is_toking = false;
};

struct RemoteCigaretteState {
  std::unordered_map<quarvel::protocol::PlayerId, engine::Entity> viewmodels;
  struct FadingSmoke {
    engine::Entity emitter;
    float since = 0.0f;  // game-clock seconds it was switched off
    quarvel::protocol::PlayerId player;
  };
  // Emitters switched off, oldest first.
  std::vector<FadingSmoke> fading_smoke;
  std::unordered_map<quarvel::protocol::PlayerId, engine::Entity> smoke_effects;
  // Players whose current exhale is dealt with: its smoke has run out or was too short to show.
  std::unordered_set<quarvel::protocol::PlayerId> handled_exhales;
};

// A toke's length as the cigarette uses it: a NaN one (from the server) counts as none.
inline float toke_seconds(float toke) {
  return std::isnan(toke) ? 0.0f : toke;
}
// Seconds of smoke a toke of `toke` seconds gives.
inline float exhale_duration(float toke) {
  return std::min(toke_seconds(toke) * 0.5f, 2.0f);
}
// Exhales this long or shorter show no smoke.
inline constexpr float kShortestVisibleExhale = 0.1f;

}  // namespace client::gameplay::weapons
