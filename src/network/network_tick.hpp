#pragma once
// A local tick counter that advances once per fixed step, and the statistics record.

#include <cstdint>

#include "engine/app/app.hpp"

namespace quarvel::network {

// Fixed steps since start-up; never reset, independent of the server's tick.
struct NetworkTick {
  std::uint64_t value = 0;
};

// Registered all zero; nothing in this program fills it.
struct NetworkStats {
  double rtt = 0.0;
  double packet_loss = 0.0;
  double bytes_sent_per_second = 0.0;
  double bytes_received_per_second = 0.0;
};

void increment_network_tick(engine::World& world);

struct NetworkPlugin {
  void build(engine::App& app) const;
};

}  // namespace quarvel::network
