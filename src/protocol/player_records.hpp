#pragma once
// What the protocol says about a player: its per-tick state, what it holds, and its
// cigarette actions and animation.

#include <cstdint>
#include <tuple>
#include <variant>

#include "src/protocol/ids.hpp"
#include "src/protocol/record_fields.hpp"
#include "src/protocol/vector_types.hpp"

namespace quarvel::protocol {

// Same order as the client's own weapon list, so the two convert by index.
enum class EquippedWeapon : std::uint32_t { Physgun, Toolgun, Camera, Cigarette };
constexpr std::uint32_t variant_count(EquippedWeapon) {
  return 4;
}

struct PlayerState {
  PlayerId id;
  Vec3 position;
  Vec3 velocity;
  float yaw = 0;
  float look_pitch = 0;
  bool grounded = false;
  bool crouching = false;
  bool is_urinating = false;
  EquippedWeapon equipped_weapon = EquippedWeapon::Physgun;
  bool operator==(const PlayerState&) const = default;
};

struct CigaretteAction {
  struct StartToking {
    bool operator==(const StartToking&) const = default;
  };
  struct StartExhaling {
    float toke_duration = 0;  // seconds the player drew on the cigarette
    bool operator==(const StartExhaling&) const = default;
  };
  struct StopExhaling {
    bool operator==(const StopExhaling&) const = default;
  };
  struct FlickAsh {
    bool operator==(const FlickAsh&) const = default;
  };
  std::variant<StartToking, StartExhaling, StopExhaling, FlickAsh> value;
  bool operator==(const CigaretteAction&) const = default;
};

struct PlayerAnimationState {
  bool toking = false;
  bool exhaling = false;
  float toke_duration = 0;  // seconds of the last draw; the exhale length follows from it
  bool operator==(const PlayerAnimationState&) const = default;
};

template <RecordOf<PlayerState> S>
auto fields(S& s) {
  return std::tie(s.id, s.position, s.velocity, s.yaw, s.look_pitch, s.grounded, s.crouching,
                  s.is_urinating, s.equipped_weapon);
}
template <RecordOf<CigaretteAction> S>
auto fields(S& s) {
  return std::tie(s.value);
}
template <RecordOf<CigaretteAction::StartExhaling> S>
auto fields(S& s) {
  return std::tie(s.toke_duration);
}
template <RecordOf<PlayerAnimationState> S>
auto fields(S& s) {
  return std::tie(s.toking, s.exhaling, s.toke_duration);
}

}  // namespace quarvel::protocol
