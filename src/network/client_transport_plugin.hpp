#pragma once
// Drives the client transport while it exists: receives at the start of the frame, sends what
// the frame queued at its end, and tells the server when the application exits.

#include "engine/app/app.hpp"

namespace quarvel::network {

bool client_transport_exists(const engine::World& world);
void update_client_transport(engine::World& world);
void send_client_packets(engine::World& world);
void disconnect_client_on_exit(engine::World& world);

struct ClientTransportPlugin {
  void build(engine::App& app) const;
};

}  // namespace quarvel::network
