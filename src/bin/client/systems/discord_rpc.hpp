#pragma once
// Rich presence: while the setting allows it, the desktop chat application shows what the
// player does (in the main menu, connecting, or playing with how many and whether the window has
// focus), the game's image and the time since the client started. A presence is sent only when
// it changes; a lost connection is tried again every frame.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/presence/presence_client.hpp"

namespace client::systems {

// What was last sent.
struct ShownPresence {
  enum class Kind : std::uint8_t { Nothing, MainMenu, Connecting, InGame };
  Kind kind = Kind::Nothing;
  std::size_t player_count = 0;  // InGame only
  bool tabbed_out = false;       // InGame only
  bool operator==(const ShownPresence&) const = default;
};

// The open connection, locked for one connect, send or close at a time.
struct DiscordIpcSlot {
  std::mutex mutex;
  std::optional<engine::presence::PresenceClient> connection;
};

struct DiscordRpcClient {
  ShownPresence last_presence;
  std::shared_ptr<DiscordIpcSlot> ipc = std::make_shared<DiscordIpcSlot>();
  std::int64_t start_time = 0;  // seconds since the UNIX epoch
  bool connected = false;
  // A connection whose handshake the chat application has not answered yet, and since when:
  // its answer is picked up on a later frame, so connecting never stalls one.
  std::optional<engine::presence::PresenceClient> handshake;
  std::chrono::steady_clock::time_point handshake_started;
  // Registered with the chat application for the game.
  std::string application_id;
  std::string large_image;
  std::string large_text;
};

// A handshake not answered within this is given up, and the next frame starts again.
inline constexpr std::chrono::seconds kHandshakeTimeout{5};

struct DiscordRpcPlugin {
  std::string application_id;  // empty: the build's
  void build(engine::App& app) const;
};

void setup_discord_rpc(engine::World& world);
void update_discord_presence(engine::World& world);
// Leaving the game forgets the presence, so the next state's is sent.
void on_leave_game(engine::World& world);

void connect_discord_rpc(DiscordRpcClient& client);
void set_discord_activity(DiscordRpcClient& client, std::string_view state,
                          std::string_view details);
void update_in_game_presence(DiscordRpcClient& client, std::size_t player_count, bool tabbed_out);

}  // namespace client::systems
