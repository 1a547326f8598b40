/*
 * Builds the server's sounds as single entities and returns their ids, so a caller can keep an id
 * and stop a looping sound later. The helpers share player() for the sample and its playback mode
 * and to_bus() for the output; they differ in whether the entity gets a panner and transform, and
 * whether it gets a parent. first_loaded stands apart and only chooses a sample from a list.
 */
#include "src/bin/client/audio/sound_helpers.hpp"

#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::manager";

// A looping sound has no end of its own, so whoever starts one must also remove its entity.
engine::audio::SamplePlayer player(engine::audio::SampleHandle sample, bool looping) {
  return {std::move(sample),
          looping ? engine::audio::PlaybackMode::Loop : engine::audio::PlaybackMode::Once};
}

engine::audio::AudioConnections to_bus(AudioBus bus) {
  return {{engine::audio::NodeLabel::of(bus)}};
}

}  // namespace

engine::Entity play_one_shot_sound(engine::Commands& commands, engine::audio::SampleHandle sample,
                                   float volume) {
  engine::log::debug(kLog, "One-shot sound abgefeuert, volume: {}", volume);
  return commands.spawn(player(std::move(sample), false), game_volume(volume), to_bus(AudioBus::Ui))
      .id();
}

engine::Entity play_spatial_sound_at(engine::Commands& commands, engine::audio::SampleHandle sample,
                                     glm::vec3 position, bool looping, float volume) {
  engine::log::debug(kLog, "Spatial sound spawned at {}, volume: {}, looping: {}",
                     quarvel::protocol::debug_text({position.x, position.y, position.z}), volume,
                     looping);
  return commands
      .spawn(player(std::move(sample), looping), game_volume(volume),
             engine::audio::SpatialPanner{}, engine::Transform::from_translation(position),
             to_bus(AudioBus::Spatial))
      .id();
}

engine::Entity play_spatial_sound_attached(engine::Commands& commands,
                                           engine::audio::SampleHandle sample,
                                           engine::Entity object, bool looping, float volume) {
  engine::log::debug(kLog, "Spatial sound attached to {}, volume: {}, looping: {}", object, volume,
                     looping);
  engine::Entity sound =
      commands
          .spawn(player(std::move(sample), looping), game_volume(volume),
                 engine::audio::SpatialPanner{}, engine::Transform{}, to_bus(AudioBus::Spatial))
          .id();
  // The parent link alone ties the sound to the object; without it the sound would stay where its
  // default Transform puts it and outlive the object.
  commands.entity(object).add_child(sound);
  return sound;
}

std::optional<engine::audio::SampleHandle> first_loaded(
    const std::vector<engine::audio::SampleHandle>& list, std::uint64_t start,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    // With four samples and start 6 the indices tried are 2, 3, 0, 1. An empty list never reaches
    // the modulo by zero, because the loop body does not run, and the result is nullopt.
    const auto& sample = list[(start + k) % list.size()];
    if (loaded(sample)) return sample;
  }
  return std::nullopt;
}

}  // namespace client::audio
