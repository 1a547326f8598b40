#pragma once
// GameAudioPlugin: the audio engine, the game's buses and the global volume, and the tracker of
// the server's running sounds.

#include <unordered_map>

#include "engine/app/app.hpp"
#include "engine/audio/audio_engine.hpp"
#include "src/protocol/ids.hpp"

namespace client::audio {

// The sounds the server started with an effect id, by that id, until it stops them.
struct AudioInstanceTracker {
  std::unordered_map<quarvel::protocol::RunningEffectId, engine::Entity> sounds;
};

struct GameAudioPlugin {
  engine::audio::AudioEngineConfig engine;
  // Mix each frame's own duration at its end (tests, with the manual output).
  bool mix_each_frame = false;

  void build(engine::App& app) const;
};

}  // namespace client::audio
