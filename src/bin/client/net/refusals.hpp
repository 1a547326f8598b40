#pragma once
// What the client refuses of a server past the limits of limits.hpp: one warning per kind per
// game (a flood would otherwise write one a message), and the checks of the server's numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/bin/client/state.hpp"
#include "src/protocol/vector_types.hpp"

namespace client::net {

// The kinds of things a game counts; each bit of `ClientState::refused_kinds`.
enum class Counted : std::uint8_t {
  WorldObjects,
  Players,
  PlayerRecords,  // names, focus flags and pings by player id
  WorldPieces,
  WorldLights,
  TrackedSounds,
  PlayingSounds,
  AssetListEntries,
  SeatChanges,
  CigaretteEvents,
};

// Whether one more of `kind` fits beside `count`; when not, warns the first time in the game.
bool room_for(ClientState& state, Counted kind, std::size_t count, std::size_t limit);
// Warns, the first time in the game, that `refused` of `kind` past `limit` were refused.
void report_refused(ClientState& state, Counted kind, std::size_t refused, std::size_t limit);

// Whether every coordinate is a number within kMaxServerCoordinate.
bool usable_position(const quarvel::protocol::Vec3& position);
// Whether a scale is a number above 0 and at most kMaxServerScale.
bool usable_scale(float scale);

}  // namespace client::net
