/*
 * Turns a stored connection request into a client, and reports what happens to it.
 * `check_pending_connection` takes the address out of `PendingConnection` and queues the client
 * and its transport as a pair, so replacing a disconnected client takes two runs: one to remove
 * the old pair, one to connect. The other two systems only write logs, one for a lost connection
 * and one for transport errors.
 */
#include "src/network/deferred_client_network_plugin.hpp"

#include "engine/log/log.hpp"
#include "src/network/client_resources.hpp"
#include "src/network/client_transport_plugin.hpp"
#include "src/network/create_client.hpp"
#include "src/network/network_tick.hpp"

namespace quarvel::network {
namespace {

constexpr std::string_view kLog = "quarvel::network";

}  // namespace

void check_pending_connection(engine::World& world) {
  auto pending = world.resource_mut<PendingConnection>();
  if (!pending.read().server_addr) return;
  engine::net::Address server_addr = *pending->server_addr;
  // Cleared before anything can fail, so one request makes one attempt. A failed bind or a still
  // active client drops it; only the disconnected branch puts it back.
  pending->server_addr.reset();

  const NetworkClient* client = world.get_resource<NetworkClient>();
  // Both resources must be present to count as an old client.
  if (client && world.contains_resource<NetworkTransport>()) {
    if (client->is_disconnected()) {
      engine::log::warn(kLog,
                        "Existing client is disconnected, removing resources for reconnection");
      world.commands().remove_resource<NetworkClient>();
      world.commands().remove_resource<NetworkTransport>();
      // The removal applies after this system; the next frame finds no client and connects.
      pending->server_addr = server_addr;
      return;
    }
    engine::log::warn(kLog,
                      "Cannot connect: existing client still active (connected={}, connecting={})",
                      client->is_connected(), client->is_connecting());
    return;
  }

  auto created = create_client(server_addr, pending.read().client_id);
  if (!created) {
    engine::log::error(kLog, "Failed to create client: {}", created.error().message());
    return;
  }
  world.commands().insert_resource(std::move(created->client));
  world.commands().insert_resource(std::move(created->transport));
  engine::log::info(kLog, "Initiated connection to {}", server_addr.to_string());
}

void handle_client_connection(engine::World& world) {
  const NetworkClient* client = world.get_resource<NetworkClient>();
  auto logged = world.resource_mut<DisconnectWarningLogged>();
  // Having no client is not a loss, so the flag is cleared here too and the next disconnection
  // gets its own warning. A client that is still connecting passes both tests and leaves the flag
  // as it is.
  if (!client || client->is_connected()) {
    if (logged.read().value) logged->value = false;
    return;
  }
  if (client->is_disconnected() && !logged.read().value) {
    engine::log::warn(kLog, "Disconnected from server");
    logged->value = true;
  }
}

void panic_on_error_system(engine::World& world) {
  auto transport = world.get_resource_mut<NetworkTransport>();
  if (!transport) return;
  for (const std::string& error : transport.bypass_change_detection().take_errors())
    engine::log::error(kLog, "Transport error: {}", error);
}

void DeferredClientNetworkPlugin::build(engine::App& app) const {
  app.add_plugins(NetworkPlugin{}, ClientTransportPlugin{});
  // The first two systems use these resources without testing for them, so they must be
  // registered.
  app.init_resource<PendingConnection>();
  app.init_resource<DisconnectWarningLogged>();
  app.add_systems(
      engine::Update,
      engine::systems<check_pending_connection, handle_client_connection, panic_on_error_system>());
}

}  // namespace quarvel::network
