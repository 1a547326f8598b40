/*
 * Renders the benchmark scene through an OpenAL Soft loopback device, as the reference for the
 * engine's own mixer. The voices get the same tones, positions and overall gain, and one block is
 * rendered before timing starts. If the device or context cannot be had, the result keeps its
 * default CPU time of 0, for which the caller prints no ratio. Allocations are not counted here
 * and stay at -1.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/audio/scene.hpp"

namespace bench {

// The same scene through OpenAL Soft's loopback device, which mixes on the calling thread.
MixResult mix_with_openal() {
  // Loopback entry points belong to an extension, so they are looked up at run time and are null
  // where it is absent.
  auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  MixResult result;
  if (!open_loopback || !render) {
    std::fprintf(stderr, "OpenAL Soft has no loopback device\n");
    return result;
  }
  ALCdevice* device = open_loopback(nullptr);
  // Key and value pairs ended by a 0. HRTF is switched off so that its costly filtering does not
  // enter the comparison, and a mono source is requested for each voice.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               static_cast<ALCint>(kRate),
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_MONO_SOURCES,
                               kVoices,
                               0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context) {
    std::fprintf(stderr, "OpenAL Soft loopback context failed\n");
    if (device) alcCloseDevice(device);
    return result;
  }
  alcMakeContextCurrent(context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);

  // Without float buffers the tones become 16-bit: a sample of 0.5 gives 16383.5, which rounds to
  // 16384.
  const bool float_buffers = alIsExtensionPresent("AL_EXT_FLOAT32");
  ALuint buffers[kVoices];
  ALuint sources[kVoices];
  alGenBuffers(kVoices, buffers);
  alGenSources(kVoices, sources);
  for (int v = 0; v < kVoices; ++v) {
    std::vector<float> tone = voice_tone(v);
    if (float_buffers) {
      alBufferData(buffers[v], AL_FORMAT_MONO_FLOAT32, tone.data(),
                   static_cast<ALsizei>(tone.size() * sizeof(float)), kRate);
    } else {
      std::vector<short> pcm(tone.size());
      std::transform(tone.begin(), tone.end(), pcm.begin(),
                     [](float x) { return static_cast<short>(std::lround(x * 32767.0f)); });
      alBufferData(buffers[v], AL_FORMAT_MONO16, pcm.data(),
                   static_cast<ALsizei>(pcm.size() * sizeof(short)), kRate);
    }
    const Position p = voice_position(v, 0);
    alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
    alSourcei(sources[v], AL_LOOPING, AL_TRUE);
    // There is no bus here, so the 0.5 of the engine's volume node is folded into each source: 0.1
    // * 0.5 = 0.05.
    alSourcef(sources[v], AL_GAIN, kVoiceGain * 0.5f);
    // With reference distance and rolloff at 1 the inverse model comes to 1 / distance. Voice 0
    // starts at (2, 1, 0), about 2.24 m away, for a gain near 0.45. The voices stay between 2.2
    // and 34 m, so neither clamp takes effect.
    alSourcef(sources[v], AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(sources[v], AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(sources[v], AL_MAX_DISTANCE, 1000.0f);
    alSource3f(sources[v], AL_POSITION, p.x, p.y, p.z);
    alSourcePlay(sources[v]);
  }

  std::vector<float> block(kFramesPerUpdate * 2);
  render(device, block.data(), kFramesPerUpdate);
  const double start = thread_cpu_seconds();
  for (int update = 1; update <= kUpdates; ++update) {
    for (int v = 0; v < kVoices; ++v) {
      const Position p = voice_position(v, update);
      alSource3f(sources[v], AL_POSITION, p.x, p.y, p.z);
    }
    render(device, block.data(), kFramesPerUpdate);
    for (float value : block)
      result.peak = std::max(result.peak, static_cast<double>(std::abs(value)));
  }
  result.cpu_seconds = thread_cpu_seconds() - start;

  // Sources go first, because a buffer still attached to a source cannot be deleted; the context
  // is released before it is destroyed.
  alDeleteSources(kVoices, sources);
  alDeleteBuffers(kVoices, buffers);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return result;
}

}  // namespace bench
