/*
 * Checks the names and volumes that come with the server's sound messages, and removes sounds the
 * server started. Stopping works through a queue of effect ids and the tracker that maps each id
 * to its entity. Leaving the game instead goes by the `ServerSound` marker, which also reaches
 * sounds without a tracked id.
 */
#include "src/bin/client/net/server_sounds.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net {

namespace {
constexpr std::string_view kLog = "client::net::client";
}

std::optional<std::string> server_sound_path(std::string_view name) {
  // A backslash or NUL is no part of a plain name; "://" would start a path of another source
  // and "#" would name a part of a file.
  if (name.empty() || name.find_first_of(std::string_view("\\#\0", 3)) != std::string_view::npos ||
      name.find("://") != std::string_view::npos) {
    return std::nullopt;
  }
  if (!quarvel::app_dirs::normalize_path("sound", name)) return std::nullopt;
  return "cache://sound/" + std::string(name);
}

std::optional<float> server_volume(float volume) {
  // Tested first because `clamp` would let it through. Infinity is cut to the maximum.
  if (std::isnan(volume)) return std::nullopt;
  return std::clamp(volume, 0.0f, kMaxServerVolume);
}

void stop_running_effects(engine::World& world) {
  auto stops = world.resource_mut<PendingEffectStops>();
  if (stops.read().ids.empty()) return;
  // Takes the whole queue and leaves it empty, so each request is handled once.
  auto ids = std::exchange(stops->ids, {});
  auto& tracker = world.resource_mut<audio::AudioInstanceTracker>()->sounds;
  for (quarvel::protocol::RunningEffectId id : ids) {
    engine::log::info(kLog, "Stopping sound effect {}", id);
    auto found = tracker.find(id);
    if (found == tracker.end()) continue;
    // The entity may already be gone; its tracker entry is erased either way.
    if (world.is_alive(found->second)) world.commands().entity(found->second).despawn_recursive();
    tracker.erase(found);
  }
}

void cleanup_server_sounds(engine::World& world) {
  for (auto [sound] : world.query<engine::Entity, engine::With<ServerSound>>()) {
    world.commands().entity(sound).despawn_recursive();
  }
  world.resource_mut<audio::AudioInstanceTracker>()->sounds.clear();
}

}  // namespace client::net
