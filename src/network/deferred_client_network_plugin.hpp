#pragma once
// The game connection without connecting: a client is created when `PendingConnection` asks for
// one, replaced on a later request once it is disconnected, and its disconnections and transport
// errors are logged.

#include "engine/app/app.hpp"

namespace quarvel::network {

void check_pending_connection(engine::World& world);
void handle_client_connection(engine::World& world);
// Logs each transport error; despite the name it never stops the program.
void panic_on_error_system(engine::World& world);

struct DeferredClientNetworkPlugin {
  void build(engine::App& app) const;
};

}  // namespace quarvel::network
