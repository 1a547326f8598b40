/*
 * Keeps a connection to the chat application and sends it the player's current activity.
 * update_discord_presence drives everything each frame: it closes the connection when the setting
 * is off, otherwise advances connect_discord_rpc until connected, then picks the texts from the
 * app state. A connection starts in the handshake field and moves into the shared slot once
 * answered; connected is set only after that move. last_presence is compared before each send to
 * skip repeats, and the slot's mutex guards each use of the open connection.
 */
#include "src/bin/client/systems/discord_rpc.hpp"

#include <fmt/format.h>

#include "engine/ecs/state.hpp"
#include "engine/log/log.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/build_config.hpp"
#include "src/bin/client/net/state_senders.hpp"
#include "src/bin/client/state.hpp"

namespace client::systems {
namespace {

using engine::presence::PresenceClient;
using engine::presence::PresenceError;

constexpr std::string_view kLog = "client::systems::discord_rpc";

std::string_view separator(const PresenceError& error) {
  return error.detail.empty() ? "" : ": ";
}

// A system clock set before 1970 would give a negative count; it is reported as 0.
std::int64_t now_since_epoch() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return seconds > 0 ? seconds : 0;
}

// Closes the pending client but keeps the object, so the next connect_discord_rpc call can open it
// again without creating a new one.
void drop_handshake(DiscordRpcClient& client, const PresenceError& error) {
  // A peer that breaks the protocol is worth a warning; a chat application that is not running
  // is the usual case.
  if (error.peer_fault) {
    engine::log::warn(kLog, "Could not connect to Discord RPC: {}{}{}", error.what,
                      separator(error), error.detail);
  } else {
    engine::log::debug(kLog, "Could not connect to Discord RPC: {}{}{}", error.what,
                       separator(error), error.detail);
  }
  client.handshake->close();
}

}  // namespace

// Does one step per call and returns without waiting, so it has to be called repeatedly until
// connected is set. A failure at any step leaves connected false, and the next call tries again.
void connect_discord_rpc(DiscordRpcClient& client) {
  if (client.connected) return;
  if (!client.handshake) {
    auto created = PresenceClient::create(client.application_id);
    if (!created) {
      engine::log::debug(kLog, "Could not create Discord RPC client: {}", created.error().what);
      return;
    }
    client.handshake = std::move(*created);
  }
  PresenceClient& pending = *client.handshake;
  // Only a closed client is opened and has its start time set; a handshake already under way keeps
  // its first time, or the timeout below would never be reached.
  if (pending.state() == PresenceClient::State::Closed) {
    if (auto opened = pending.connect(); !opened) return drop_handshake(client, opened.error());
    client.handshake_started = std::chrono::steady_clock::now();
  }
  auto state = pending.poll();
  if (!state) return drop_handshake(client, state.error());
  if (*state == PresenceClient::State::Handshaking) {
    if (std::chrono::steady_clock::now() - client.handshake_started >= kHandshakeTimeout)
      drop_handshake(client, PresenceError{"the handshake was not answered"});
    return;
  }
  engine::log::info(kLog, "Connected to Discord RPC");
  {
    // Held for the move alone, as the slot is shared through a shared_ptr.
    std::lock_guard lock(client.ipc->mutex);
    client.ipc->connection = std::move(pending);
  }
  // Moving from the client leaves the optional engaged, so it is emptied explicitly. This must
  // come after the move, because pending refers to the object inside it.
  client.handshake.reset();
  client.connected = true;
}

// Takes the slot's mutex itself, and std::mutex is not recursive, so a caller must not hold it.
// Without a connection the call does nothing.
void set_discord_activity(DiscordRpcClient& client, std::string_view state,
                          std::string_view details) {
  if (!client.connected) return;
  std::lock_guard lock(client.ipc->mutex);
  if (!client.ipc->connection) return;
  const engine::presence::Activity activity{std::string(state), std::string(details),
                                            client.start_time, client.large_image,
                                            client.large_text};
  auto sent = client.ipc->connection->set_activity(activity);
  if (sent) return;
  const PresenceError& error = sent.error();
  engine::log::warn(kLog, "Failed to update Discord presence: {}{}{}", error.what,
                    separator(error), error.detail);
  // A failed send gives up the connection, which lets update_discord_presence start a new
  // handshake on its next run while the setting is on.
  client.connected = false;
  client.ipc->connection.reset();
}

void update_in_game_presence(DiscordRpcClient& client, std::size_t player_count, bool tabbed_out) {
  const ShownPresence shown{ShownPresence::Kind::InGame, player_count, tabbed_out};
  // Compares the count and the focus flag as well as the kind, so a player joining or the window
  // losing focus is sent, while an unchanged frame stops here.
  if (client.last_presence == shown) return;
  client.last_presence = shown;
  const std::string state =
      player_count == 1 ? "Playing alone" : fmt::format("Playing with {} players", player_count);
  set_discord_activity(client, state, tabbed_out ? "Tabbed Out" : "In Game");
}

void setup_discord_rpc(engine::World& world) {
  if (world.resource<GameSettings>().discord_rpc_enabled)
    connect_discord_rpc(*world.resource_mut<DiscordRpcClient>());
}

void update_discord_presence(engine::World& world) {
  const bool enabled = world.resource<GameSettings>().discord_rpc_enabled;
  // The client is taken every frame, mostly just to compare, so that access is kept out of change
  // detection.
  DiscordRpcClient& client = world.resource_mut<DiscordRpcClient>().bypass_change_detection();
  if (!enabled) {
    if (!client.connected) return;
    std::lock_guard lock(client.ipc->mutex);
    if (client.ipc->connection) client.ipc->connection->close();
    client.ipc->connection.reset();
    client.connected = false;
    // Forgetting the last presence makes the current one count as new when the setting is turned
    // on again.
    client.last_presence = {};
    return;
  }
  if (!client.connected) {
    connect_discord_rpc(client);
    if (!client.connected) return;
  }
  using Kind = ShownPresence::Kind;
  switch (world.resource<engine::State<AppState>>().get()) {
    case AppState::MainMenu:
      // The kind alone decides here, because the count and the focus flag are used only in the
      // game.
      if (client.last_presence.kind == Kind::MainMenu) return;
      client.last_presence = {Kind::MainMenu};
      return set_discord_activity(client, "In Main Menu", "Browsing servers");
    case AppState::Connecting:
      if (client.last_presence.kind == Kind::Connecting) return;
      client.last_presence = {Kind::Connecting};
      return set_discord_activity(client, "Connecting...", "Joining a server");
    case AppState::InGame: {
      // Without a ClientState the player counts as alone. With one, two tracked player entities
      // and a spawned local player give 3.
      std::size_t players = 1;
      if (const auto* state = world.get_resource<ClientState>())
        players = state->player_entities.size() + (state->local_player_spawned ? 1 : 0);
      const auto* focus = world.get_resource<net::WindowFocusState>();
      // A missing focus resource counts as tabbed out.
      return update_in_game_presence(client, players, !(focus && focus->focused));
    }
  }
}

void on_leave_game(engine::World& world) {
  world.resource_mut<DiscordRpcClient>()->last_presence = {};
}

void DiscordRpcPlugin::build(engine::App& app) const {
  DiscordRpcClient client;
  // Taken once at build time, so the start time sent stays the same across reconnects.
  client.start_time = now_since_epoch();
  client.application_id =
      application_id.empty() ? std::string(build_config::kDiscordApplicationId) : application_id;
  client.large_image = std::string(build_config::kDiscordLargeImage);
  client.large_text = std::string(build_config::kDiscordLargeText);
  app.insert_resource(std::move(client));
  app.add_systems(engine::Startup, engine::system<setup_discord_rpc>());
  app.add_systems(engine::Update, engine::system<update_discord_presence>().run_if(
                                      engine::resource_exists<DiscordRpcClient>()));
  app.add_systems(engine::on_exit(AppState::InGame), engine::system<on_leave_game>());
}

}  // namespace client::systems
