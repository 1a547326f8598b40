/*
 * Installs the audio engine with the plugin's own settings, makes AudioBus values usable as node
 * labels, and schedules the bus set-up at startup and the volume update every frame.
 */
#include "src/bin/client/audio/game_audio_plugin.hpp"

#include "engine/audio/audio_plugin.hpp"
#include "src/bin/client/audio/buses.hpp"

namespace client::audio {

void GameAudioPlugin::build(engine::App& app) const {
  app.add_plugins(engine::audio::AudioPlugin{engine, mix_each_frame});
  engine::audio::use_as_node_label<AudioBus>(app);
  app.init_resource<AudioInstanceTracker>();
  app.init_resource<GlobalVolumeState>();
  app.add_systems(engine::Startup, engine::system<setup_audio_buses>());
  app.add_systems(engine::Update, engine::system<update_global_volume>());
}

}  // namespace client::audio
