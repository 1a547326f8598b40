/*
 * Installs audio into an app and lets other code link nodes by command. The engine is built first,
 * since the sample loader needs the rate its output settled on; the Audio resource then takes over
 * the pointer, and a system in Last syncs the graph.
 */
#include "engine/audio/audio_plugin.hpp"

#include "engine/assets/asset_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/audio/decoder.hpp"
#include "engine/audio/graph_sync.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/world.hpp"

namespace engine::audio {

void connect(Commands& commands, Entity node, NodeTarget target) {
  commands.push([node, target](World& world) {
    // The command runs later than the call, and the node may be despawned in between.
    if (!world.is_alive(node)) return;
    if (auto connections = world.get_mut<AudioConnections>(node)) {
      connections->targets.push_back(target);
    } else {
      world.insert(node, AudioConnections{{target}});
    }
  });
}

void AudioPlugin::build(App& app) const {
  auto engine = std::make_shared<AudioEngine>(config);
  assets::init_asset<AudioSample>(app);
  // Decoded on the I/O pool, straight to the rate the mixer runs at.
  app.world().resource<assets::AssetServer>().register_loader<AudioSample>(
      {"ogg", "mp3", "wav", "flac"},
      [rate = engine->sample_rate()](std::vector<std::uint8_t> bytes, assets::LoadContext&)
          -> std::expected<AudioSample, std::string> {
        auto decoded = decode_audio(std::as_bytes(std::span(bytes)), rate);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        return AudioSample{std::make_shared<const SampleData>(std::move(*decoded))};
      });
  app.insert_resource(Audio{std::move(engine)});
  app.insert_resource(AudioGraph{});
  app.add_message<SoundEnded>();
  app.world().spawn(MainBus{});
  // A manual engine has no thread of its own, so mixing follows the sync here and a frame's graph
  // changes reach that same frame's mix.
  if (mix_each_frame && config.output == OutputKind::Manual) {
    app.add_systems(Last, chain<sync_audio_graph, mix_frame>());
  } else {
    app.add_systems(Last, system<sync_audio_graph>());
  }
}

}  // namespace engine::audio
