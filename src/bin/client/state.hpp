#pragma once
// The client's shared records: the user settings and last login with their TOML files, and
// the connection and game state that many systems read and write.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "src/protocol/ids.hpp"
#include "src/protocol/player_records.hpp"

namespace client {

enum class ExposureMode : std::uint8_t { Normal, Bodycam, SN9C201, Off };
enum class CollisionSoundsMode : std::uint8_t { Enabled, Disabled, Auto };

// The twelve user settings; field order is the order of the keys in "settings.toml".
struct GameSettings {
  float fov = 70.0f;
  bool vsync = true;
  float audio_volume = 0.5f;
  float render_distance = 500.0f;
  CollisionSoundsMode collision_sounds_mode = CollisionSoundsMode::Enabled;
  float collision_fps_threshold = 30.0f;
  bool shadows_enabled = true;
  bool volumetric_lighting = true;
  float shadow_distance = 50.0f;
  ExposureMode exposure_mode = ExposureMode::Normal;
  std::uint16_t anisotropic_filtering = 16;
  bool discord_rpc_enabled = true;
  bool operator==(const GameSettings&) const = default;
};

// The last accepted connect request.
struct LoginData {
  std::string username;
  std::string server_address;
  bool operator==(const LoginData&) const = default;
};

std::string_view variant_name(ExposureMode mode);
std::string_view variant_name(CollisionSoundsMode mode);
// "GameSettings { fov: 70.0, vsync: true, ... }", every field by name in declaration order.
std::string debug_text(const GameSettings& settings);

// The file texts, and their strict readers (an error text when the document is rejected).
std::string settings_to_toml(const GameSettings& settings);
std::expected<GameSettings, std::string> settings_from_toml(std::string_view text);
std::expected<std::string, std::string> login_data_to_toml(const LoginData& login);
std::expected<LoginData, std::string> login_data_from_toml(std::string_view text);

// Never fail: every problem is logged and the defaults are used.
GameSettings load_settings();
LoginData load_login_data();
// Every outcome is logged; a failure leaves the file as it was.
void save_settings(const GameSettings& settings);
void save_login_data(const LoginData& login);

// USER, else USERNAME, else "Player"; a variable set to the empty text gives an empty name.
std::string default_player_name();
// The default player name and the built-in default server address.
LoginData default_login_data();

struct SeatMount {
  quarvel::protocol::PlayerId player_id;
  quarvel::protocol::WorldObjectId object_id;
  std::uint8_t seat = 0;
  bool operator==(const SeatMount&) const = default;
};

struct SeatDismount {
  quarvel::protocol::PlayerId player_id;
  quarvel::protocol::WorldObjectId object_id;
  bool operator==(const SeatDismount&) const = default;
};

// The current connection and game, filled while connecting and playing.
struct ClientState {
  std::optional<quarvel::protocol::PlayerId> local_player_id;
  std::uint64_t server_tick = 0;
  std::optional<std::string> server_version;
  std::string player_name;
  std::string status_text;
  bool join_request_sent = false;
  bool local_player_spawned = false;
  bool world_geometry_received = false;
  std::unordered_map<quarvel::protocol::PlayerId, engine::Entity> player_entities;
  std::unordered_map<quarvel::protocol::PlayerId, std::string> player_names;
  std::unordered_map<quarvel::protocol::PlayerId, bool> player_focus;
  std::unordered_map<quarvel::protocol::PlayerId, std::uint32_t> player_pings;
  std::unordered_map<quarvel::protocol::WorldObjectId, engine::Entity> world_objects;
  std::unordered_map<quarvel::protocol::PlayerId, quarvel::protocol::PlayerAnimationState>
      player_animation_states;
  std::unordered_set<quarvel::protocol::PlayerId> pending_ash_flicks;
  std::vector<SeatMount> pending_mounts;
  std::vector<SeatDismount> pending_dismounts;
  std::vector<quarvel::protocol::CigaretteAction> forced_cigarette_actions;
  // Kinds of things refused past their limit in this game, one bit each, so each is warned
  // about once (net/refusals.hpp).
  std::uint32_t refused_kinds = 0;
};

// True while the cursor is captured for mouse look.
struct CursorLocked {
  bool value = false;
};

// Whether the pause menu shows its settings panel instead of its main panel.
struct PauseMenuState {
  bool settings_open = false;
};

// Running effects whose sounds are to be stopped this frame.
struct PendingEffectStops {
  std::unordered_set<quarvel::protocol::RunningEffectId> ids;
};

}  // namespace client
