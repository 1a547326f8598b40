#pragma once
// Rendering without a device: a stretch of the mix into a buffer, on the calling thread.

#include <vector>

#include "engine/audio/audio_engine.hpp"

namespace engine::audio {

// Mixes `seconds` of audio (rounded to whole frames) from an engine with the manual output;
// interleaved stereo.
std::vector<float> render_seconds(AudioEngine& engine, double seconds);

}  // namespace engine::audio
