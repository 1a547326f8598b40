#pragma once
// Footsteps of the local player: a short ray down from its feet finds the surface it walks on,
// the distance walked over the ground is summed, and a step of that surface sounds on the Ui bus
// every 2 m (no more often than every 0.2 s), or every 0.6 s on a slow walk.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/time.hpp"
#include "engine/audio/components.hpp"
#include "src/protocol/world_geometry_records.hpp"

namespace engine {
class World;
}

namespace client::audio {

using quarvel::protocol::SurfaceMaterial;

// Seven lists of four samples: concrete, metal, metalgrate, wood, tile, grass, slosh.
struct FootstepSounds {
  std::array<std::vector<engine::audio::SampleHandle>, 7> lists;
};

struct FootstepState {
  std::optional<glm::vec3> last_position;  // where the ground was last found
  engine::Duration last_step_time{0};
  std::uint64_t step_count = 0;
  float distance = 0.0f;  // walked over the ground since the last step
};

// The sample of step `n` on `surface`: the list's first loaded from n on, else concrete's.
std::optional<engine::audio::SampleHandle> pick_footstep_sample(
    const FootstepSounds& sounds, SurfaceMaterial surface, std::uint64_t n,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded);

// Entering the game: asks for the 28 samples and starts the walk afresh.
// Every sample's asset path, surface by surface, four each.
std::vector<std::string> footstep_sound_paths();

void setup_footsteps(engine::World& world);
// Every frame in the game.
void play_footsteps(engine::World& world);

}  // namespace client::audio
