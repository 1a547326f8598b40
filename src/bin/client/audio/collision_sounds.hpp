#pragma once
// Collision sounds: rigid bodies that start touching sound by their surface materials, placed
// between them, on the Collision bus, under a global and a per-pair cooldown. In the Auto mode
// they switch themselves off while the frame rate is low, and while off the bodies' collision
// events are switched off too, so the physics does no event work for them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app/sample_window.hpp"
#include "engine/app/time.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/entity.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace engine {
class World;
}

namespace client::audio {

using quarvel::protocol::SurfaceMaterial;

// Marks a spawned collision sound.
struct CollisionSoundEmitter {};

struct SoundList {
  std::vector<engine::audio::SampleHandle> hard;
  std::vector<engine::audio::SampleHandle> soft;
};

enum class SoundSet : std::uint8_t { Metal, Wood, Concrete, Glass, Cardboard };

struct CollisionSounds {
  // By SoundSet: metal, wood, concrete, glass, cardboard.
  std::vector<SoundList> sets;
  const SoundList& of(SoundSet set) const { return sets[static_cast<size_t>(set)]; }
};

struct PairKey {
  engine::Entity first, second;  // the smaller id first
  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairKeyHash {
  size_t operator()(const PairKey& key) const {
    return std::hash<uint64_t>{}(key.first.bits() * 0x9E3779B97F4A7C15ull ^ key.second.bits());
  }
};

struct CollisionSoundCooldowns {
  engine::Duration pair_cooldown = std::chrono::milliseconds(50);
  engine::Duration last_global_sound{0};
  engine::Duration global_interval = std::chrono::milliseconds(16);
  std::unordered_map<PairKey, engine::Duration, PairKeyHash> pair_last_sound;
};

struct CollisionSoundFrameCounter {
  std::uint64_t value = 0;
};

struct CollisionSystemState {
  engine::SampleWindow<float> fps_samples{60};  // oldest first, fps_window of them
  engine::Duration last_state_log{0};
  std::size_t fps_window = 60;
  float fps_threshold = 30.0f;
  float hysteresis = 10.0f;
  bool enabled = true;
};

// The surface that sounds when bodies of `a` and `b` (either may have none) meet: the one of
// higher priority, the first on a tie, Metal when neither has one.
SurfaceMaterial collision_material(std::optional<SurfaceMaterial> a,
                                   std::optional<SurfaceMaterial> b);
SoundSet sound_set_of(SurfaceMaterial material);
// The sample for the `counter`-th sound of `set`: hard or soft by the counter, the first loaded
// from the counter's start index on, then the other list, then metal's.
std::optional<engine::audio::SampleHandle> pick_collision_sample(
    const CollisionSounds& sounds, SoundSet set, std::uint64_t counter,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded);
// Between 0.3 and 0.498, by the counter.
float collision_volume(std::uint64_t counter);

// Entering the game: asks for the 87 samples and starts the state afresh.
// Every sample's asset path, set by set, hard before soft.
std::vector<std::string> collision_sound_paths();

void setup_collision_sounds(engine::World& world);
// Every frame in the game: the mode, and in Auto the frame-rate watch.
void update_collision_system_state(engine::World& world);
void play_collision_sounds(engine::World& world);
// Every frame in the game: bodies get the collision-event marker while the sounds are on and
// lose it while they are off.
void enable_collision_events_for_objects(engine::World& world);
void disable_collision_events_for_objects(engine::World& world);

}  // namespace client::audio
