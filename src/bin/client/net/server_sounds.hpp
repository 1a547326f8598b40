#pragma once
// The server's sounds on this side: what a sound name and the numbers of a sound message may
// be before anything is loaded or played, the marker of every sound the server started, and the
// systems that stop tracked sounds and silence them all when the game is left.

#include <optional>
#include <string>
#include <string_view>

#include "src/bin/client/net/limits.hpp"
#include "src/bin/client/net/refusals.hpp"
#include "src/protocol/vector_types.hpp"

namespace engine {
class World;
}

namespace client::net {

// On every sound the server's messages started.
struct ServerSound {};

// The asset path of a sound the server names: "cache://sound/" and the name, for a plain
// relative name under that folder only (no "..", no absolute path, no backslash, no NUL, no
// scheme or label of its own); nothing for any other.
std::optional<std::string> server_sound_path(std::string_view name);

// The volume to play: nothing for a value that is not a number, else within [0, 4].
std::optional<float> server_volume(float volume);

// Every frame, every state: stops the sounds of the effect ids queued in `PendingEffectStops`.
void stop_running_effects(engine::World& world);
// Leaving the game: every server sound goes, and the tracker forgets them.
void cleanup_server_sounds(engine::World& world);

}  // namespace client::net
