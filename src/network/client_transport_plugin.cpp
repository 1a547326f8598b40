/*
 * Ties the transport and the client, two separate resources, to the frame's schedules. The
 * receiving and sending systems take the transport without checking for it and rely on the run
 * condition set in `build`; the exit system runs every frame and checks both itself.
 */
#include "src/network/client_transport_plugin.hpp"

#include "src/network/client_resources.hpp"

namespace quarvel::network {

void update_client_transport(engine::World& world) {
  auto transport = world.resource_mut<NetworkTransport>();
  auto client = world.get_resource_mut<NetworkClient>();
  // Without a client there is nowhere to put received packets, so the transport's clock stands
  // still too.
  if (!client) return;
  // The transport's clock started at the UNIX time of its creation and follows real time.
  engine::net::Duration now = transport.read().now() + world.resource<engine::RealTime>().delta;
  transport->update(now, *client);
}

void send_client_packets(engine::World& world) {
  auto transport = world.resource_mut<NetworkTransport>();
  auto client = world.get_resource_mut<NetworkClient>();
  if (!client) return;
  // Uses the time set by this frame's update; sending does not advance the clock.
  transport->send_packets(transport.read().now(), *client);
}

void disconnect_client_on_exit(engine::World& world) {
  bool exiting = false;
  for ([[maybe_unused]] const engine::AppExit& exit : world.read_messages<engine::AppExit>())
    exiting = true;
  auto transport = world.get_resource_mut<NetworkTransport>();
  auto client = world.get_resource_mut<NetworkClient>();
  // A client that is already disconnected is left alone.
  if (exiting && transport && client && !client.read().is_disconnected())
    transport->disconnect(*client);
}

bool client_transport_exists(const engine::World& world) {
  return world.contains_resource<NetworkTransport>();
}

void ClientTransportPlugin::build(engine::App& app) const {
  // Checked against the world, so the systems start and stop with the connection.
  auto transport_exists = engine::condition<client_transport_exists>();
  app.add_systems(engine::PreUpdate,
                  engine::system<update_client_transport>().run_if(transport_exists));
  app.add_systems(engine::PostUpdate,
                  engine::system<send_client_packets>().run_if(transport_exists));
  app.add_systems(engine::Last, engine::system<disconnect_client_on_exit>());
}

}  // namespace quarvel::network
