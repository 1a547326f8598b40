/*
 * A plain record that travels as the only member of `ServerMessage::ServerMetrics`. Its single
 * `fields` overload sets the wire order, with fixed-size numbers first and the variable-length map
 * last.
 */
#pragma once
// One sample of the server's performance, shown by the server-metrics overlay.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "src/protocol/record_fields.hpp"

namespace quarvel::protocol {

struct ServerPerformanceMetrics {
  std::uint64_t tick_duration_us = 0;
  std::uint64_t tick_duration_max_us = 0;
  std::uint64_t physics_duration_us = 0;
  std::uint64_t scripting_duration_us = 0;
  std::uint64_t network_duration_us = 0;
  std::uint64_t broadcast_duration_us = 0;
  std::uint32_t player_count = 0;
  std::uint32_t world_object_count = 0;
  std::uint32_t physics_body_count = 0;
  std::uint32_t active_effects_count = 0;
  std::uint32_t entity_count = 0;
  float messages_received_per_sec = 0;
  float messages_sent_per_sec = 0;
  float bytes_received_per_sec = 0;
  float bytes_sent_per_sec = 0;
  // A double among float neighbours; changing its type would change the wire layout and misplace
  // what follows.
  double uptime_secs = 0;
  std::uint64_t current_tick = 0;
  float target_tick_rate = 0;
  float actual_tick_rate = 0;
  // An ordered map, so iterating it goes by system name whatever the order of insertion.
  std::map<std::string, std::uint64_t> system_timings;  // per named server system
  bool operator==(const ServerPerformanceMetrics&) const = default;
};

template <RecordOf<ServerPerformanceMetrics> S>
auto fields(S& s) {
  // Many neighbours share a type, so a swap here compiles silently and a peer shows the values
  // under the wrong names. A new member must be added here as well as in the struct, or it is
  // never sent.
  return std::tie(
      s.tick_duration_us, s.tick_duration_max_us, s.physics_duration_us, s.scripting_duration_us,
      s.network_duration_us, s.broadcast_duration_us, s.player_count, s.world_object_count,
      s.physics_body_count, s.active_effects_count, s.entity_count, s.messages_received_per_sec,
      s.messages_sent_per_sec, s.bytes_received_per_sec, s.bytes_sent_per_sec, s.uptime_secs,
      s.current_tick, s.target_tick_rate, s.actual_tick_rate, s.system_timings);
}

}  // namespace quarvel::protocol
