#pragma once
// What a hostile server sends to bury a client: floods of valid game messages, one kind per
// flood, made one message at a time so the server sends them as fast as the connection takes
// them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/protocol/ids.hpp"
#include "src/protocol/server_message.hpp"

namespace test {

enum class FloodKind {
  Snapshot,    // one snapshot of `count` objects and `size` players
  Spawns,      // `count` objects announced one by one
  Absurd,      // `count` players and objects at NaN, ±inf and ±1e38 in joins, spawns, a
               // snapshot and deltas
  Texts,       // `count` player names and shutdown reasons of `size` bytes each
  Joins,       // `count` players joining with names of `size` bytes
  AssetLists,  // `count` asset lists of `size` new entries each
  Sounds,      // `count` each of tracked and script sounds
  Actions,     // `count` each of seat changes, grabs and ash flicks
  Chat,        // `count` chat lines of `size` bytes
};

struct Flood {
  FloodKind kind = FloodKind::Spawns;
  std::uint64_t count = 0;
  std::uint64_t size = 0;
};

// The script chat line that ends every flood.
inline constexpr std::string_view kFloodOver = "Flood over";

// Makes a flood's messages in order, then the line kFloodOver; `next` gives nothing after it.
class FloodRun {
 public:
  FloodRun(Flood flood, quarvel::protocol::PlayerId joiner, std::uint64_t first_tick);
  std::optional<quarvel::protocol::ServerMessage> next();

 private:
  std::optional<quarvel::protocol::ServerMessage> flood_message();
  bool over_ = false;
  Flood flood_;
  quarvel::protocol::PlayerId joiner_;
  std::uint64_t tick_;
  std::uint64_t sent_ = 0;  // messages made so far
};

}  // namespace test
