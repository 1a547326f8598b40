#pragma once
// The audio graph as entities. An entity becomes a node by carrying one node component (a
// bus, a volume node, a loudness meter or a sample player); the audio plugin builds the node
// when the component appears, keeps it in line with the component, and removes it with its
// entity. Outputs are named in `AudioConnections`, by entity or by label; a sample player
// with none plays on the main bus. A sample player's chain is made of the effect components
// on its own entity, in the order volume, then spatial panner.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/assets/handle.hpp"
#include "engine/audio/loudness_processor.hpp"
#include "engine/audio/sample.hpp"
#include "engine/audio/spatial.hpp"
#include "engine/audio/volume.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/type_info.hpp"

namespace engine {
class Commands;
}

namespace engine::audio {

// A name a node can be connected to without knowing its entity: any enumeration value.
struct NodeLabel {
  uint64_t id = 0;
  std::string_view type;  // for logs
  int64_t value = 0;

  template <class E>
  requires std::is_enum_v<E>
  static constexpr NodeLabel of(E label) {
    constexpr std::string_view name = detail::type_name<E>();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the type's name and the value
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    const auto value = static_cast<int64_t>(label);
    hash = (hash ^ static_cast<uint64_t>(value)) * 1099511628211ull;
    return NodeLabel{hash, name, value};
  }
  friend bool operator==(const NodeLabel& a, const NodeLabel& b) { return a.id == b.id; }
};

// The main bus: the plugin spawns exactly one entity with it. Everything audible ends here.
struct MainBus {};

// Passes on what it receives.
struct BusNode {};

struct VolumeNode {
  Volume volume = Volume::linear(1.0f);
  float smoothing_seconds = 0.015f;
  float min_gain = 0.00001f;  // gains below it are silence
};

struct LoudnessMeterNode {};
// Put on a meter's entity by the plugin once the meter has measured, and kept current.
struct LoudnessMeterReading {
  LoudnessReading reading;
};

enum class PlaybackMode { Once, Loop };

// What a sample player plays.
using SampleHandle = assets::Handle<AudioSample>;

// Waits silently while its sample loads; a sample that fails to load ends the player.
struct SamplePlayer {
  SampleHandle sample;
  PlaybackMode mode = PlaybackMode::Once;
  float volume = 1.0f;
  // The entity goes when the player ends: a one-shot's end, a stop at the voice limit, a sample
  // that cannot load.
  bool despawn_on_end = true;
};

// `SpatialPanner` (spatial.hpp) on a sample player's entity pans and attenuates it by where the
// entity's global transform lies from the listener.

// The point sounds are heard from (usually the camera); one at a time.
struct SpatialListener {};

using NodeTarget = std::variant<Entity, NodeLabel>;

struct AudioConnections {
  std::vector<NodeTarget> targets;
};

// Written when a sample player has ended: played to its end, stopped at the voice limit, or
// never able to start (its sample failed to load, or the engine refused it).
struct SoundEnded {
  Entity entity;
  bool failed = false;  // never able to start
};

// Adds `target` to the outputs of `node` (at the next sync point).
void connect(Commands& commands, Entity node, NodeTarget target);

}  // namespace engine::audio
