#pragma once
// AudioPlugin: starts the audio engine and keeps the audio graph in line with the entities
// (components.hpp). Its systems run in Last, after transforms are propagated: nodes of new
// entities are built, changed components sent, nodes of despawned entities removed, panners
// follow their entities and the listener, ended players are reported (`SoundEnded`) and
// despawned, and meters' readings are put on their entities.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/audio/audio_engine.hpp"
#include "engine/audio/components.hpp"

namespace engine::audio {

struct AudioPlugin {
  AudioEngineConfig config;
  // With the manual output: mix each frame's duration at the end of the frame, so tests hear
  // exactly the time they step.
  bool mix_each_frame = false;

  void build(App& app) const;
};

// The running engine.
struct Audio {
  std::shared_ptr<AudioEngine> engine;
};

// With `mix_each_frame`: what was mixed, interleaved stereo, while this resource exists.
struct AudioCapture {
  std::vector<float> samples;
};

// The node built for `entity`, if any.
std::optional<NodeId> node_of(const World& world, Entity entity);

// Makes enumeration component `L` a node label: an entity that gets it is found under
// `NodeLabel::of(value)`.
template <class L>
void use_as_node_label(App& app) {
  app.world().component_hooks<L>().on_insert([](World& world, Entity entity) {
    world.insert(entity, NodeLabel::of(*world.get<L>(entity)));
  });
}

}  // namespace engine::audio
