#pragma once
// The helpers with which the server's sounds are played: without a position on the Ui bus, at a
// point, or on a world object (following it and going with it) on the Spatial bus. Each sound is
// one entity: a sample player with a volume node, and for placed sounds a spatial panner, whose
// entity the audio engine removes when a one-shot has finished.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/audio/components.hpp"
#include "engine/ecs/world.hpp"

namespace client::audio {

engine::Entity play_one_shot_sound(engine::Commands& commands, engine::audio::SampleHandle sample,
                                   float volume);

engine::Entity play_spatial_sound_at(engine::Commands& commands, engine::audio::SampleHandle sample,
                                     glm::vec3 position, bool looping, float volume);

engine::Entity play_spatial_sound_attached(engine::Commands& commands,
                                           engine::audio::SampleHandle sample,
                                           engine::Entity object, bool looping, float volume);

// The first sample of `list` from `start` on (wrapping around) that `loaded` accepts.
std::optional<engine::audio::SampleHandle> first_loaded(
    const std::vector<engine::audio::SampleHandle>& list, std::uint64_t start,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded);

}  // namespace client::audio
