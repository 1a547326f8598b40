/*
 * Holds what a server sends against limits and checks the numbers it gives. room_for is asked
 * before one more thing is added, while report_refused is told how many a list had too many. Both
 * share one bit per kind in ClientState::refused_kinds, so whichever refuses first uses up the
 * warning for that kind.
 */
#include "src/bin/client/net/refusals.hpp"

#include <cmath>

#include "engine/log/log.hpp"
#include "src/bin/client/net/limits.hpp"

namespace client::net {
namespace {

constexpr std::string_view kLog = "client::net::client";

std::string_view kind_name(Counted kind) {
  switch (kind) {
    case Counted::WorldObjects:
      return "world objects";
    case Counted::Players:
      return "players";
    case Counted::PlayerRecords:
      return "player ids with names, focus flags or pings";
    case Counted::WorldPieces:
      return "static world pieces";
    case Counted::WorldLights:
      return "world lights";
    case Counted::TrackedSounds:
      return "tracked sounds";
    case Counted::PlayingSounds:
      return "sounds playing at once";
    case Counted::AssetListEntries:
      return "asset list entries";
    case Counted::SeatChanges:
      return "queued seat changes";
    case Counted::CigaretteEvents:
      return "queued cigarette events";
  }
  return "things";
}

// Whether this is the first refusal of `kind` in the game; marks it.
bool first_refusal(ClientState& state, Counted kind) {
  // The enum's value is the bit's position: Players is 1 and gives 2, CigaretteEvents is 9 and
  // gives 512. Values must stay below 32 for the shift to be valid.
  const std::uint32_t bit = 1u << static_cast<unsigned>(kind);
  if (state.refused_kinds & bit) return false;
  state.refused_kinds |= bit;
  return true;
}

}  // namespace

bool room_for(ClientState& state, Counted kind, std::size_t count, std::size_t limit) {
  // `count` is what is there already, so with a limit of 8 a count of 7 has room and 8 has none.
  if (count < limit) return true;
  if (first_refusal(state, kind))
    engine::log::warn(kLog,
                      "The server sent more {} than the {} a game may have; the rest are "
                      "refused for this game",
                      kind_name(kind), limit);
  return false;
}

void report_refused(ClientState& state, Counted kind, std::size_t refused, std::size_t limit) {
  // Zero is tested first, because first_refusal sets the bit and would use up the warning with
  // nothing refused.
  if (refused == 0 || !first_refusal(state, kind)) return;
  engine::log::warn(kLog,
                    "The server sent more {} than the {} a game may have; {} refused, and "
                    "any more for this game",
                    kind_name(kind), limit, refused);
}

bool usable_position(const quarvel::protocol::Vec3& position) {
  for (float coordinate : {position.x, position.y, position.z}) {
    // The isfinite test is needed for NaN, which compares false with everything and would pass the
    // range test alone.
    if (!std::isfinite(coordinate) || std::abs(coordinate) > kMaxServerCoordinate) return false;
  }
  return true;
}

bool usable_scale(float scale) {
  return scale > 0.0f && scale <= kMaxServerScale;  // false for NaN too
}

}  // namespace client::net
