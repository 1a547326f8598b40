#pragma once
// The audio engine as the frame thread sees it: it builds and changes the node graph (buses,
// volume nodes, loudness meters, sample players with their chains) and tells the mixer thread
// through a lock-free queue. It checks every change before sending it: non-finite or negative
// levels, cycles and unknown nodes are refused here, so the mixer never sees them. Not thread
// safe: one frame thread owns it.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/audio/loudness_processor.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/output.hpp"
#include "engine/audio/sample.hpp"
#include "engine/audio/spatial.hpp"
#include "engine/audio/volume.hpp"

namespace engine::audio {

struct NodeId {
  uint32_t index = UINT32_MAX;
  bool is_valid() const { return index != UINT32_MAX; }
  friend bool operator==(const NodeId&, const NodeId&) = default;
};

enum class NodeKind : uint8_t { Main, Bus, Volume, Meter, Sampler };

struct VolumeSettings {
  Volume volume = Volume::linear(1.0f);
  float smoothing_seconds = 0.015f;
  // Gains below this are silence.
  float min_gain = 0.00001f;
};

struct SamplerSettings {
  std::shared_ptr<const SampleData> sample;  // may also come later, through set_sample
  bool loop = false;
  float volume = 1.0f;
  std::optional<VolumeSettings> chain_volume;
  std::optional<StereoGains> spatial;  // the first gains of a panned player
};

enum class OutputKind {
  Device,  // the default sound device, or the null output when there is none
  Null,    // real-time pace on a thread of the engine's, nothing audible
  Manual,  // nothing mixes until the owner calls render
};

struct AudioEngineConfig {
  OutputKind output = OutputKind::Device;
  uint32_t sample_rate = 48000;  // preferred; a device may choose another
  uint32_t voice_limit = 128;
  uint32_t max_nodes = 4096;
  size_t queue_capacity = 16384;
};

// The highest gain any level may ask for (+60 dB); more is taken as this.
inline constexpr float kMaxGain = 1000.0f;

class AudioEngine {
 public:
  explicit AudioEngine(const AudioEngineConfig& config = {});
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  uint32_t sample_rate() const { return mixer_->sample_rate(); }
  std::string describe_output() const;
  NodeId main_bus() const { return NodeId{kMainNode}; }

  NodeId add_bus();
  std::optional<NodeId> add_volume(const VolumeSettings& settings);
  NodeId add_meter();
  // Nothing when the settings are invalid or every voice is taken by a looping sound; at the
  // limit, the oldest one-shot is stopped to make room.
  std::optional<NodeId> add_sampler(const SamplerSettings& settings);
  void remove(NodeId node);

  // False (with a log line) for unknown nodes, a player as target, a cycle or a full node.
  bool connect(NodeId from, NodeId to);
  void disconnect(NodeId from, NodeId to);
  // Replaces the contents of `out` (keeping its storage) with the nodes `node` feeds.
  void outputs(NodeId node, std::vector<NodeId>& out) const;

  // Volume nodes, and players with a volume in their chain.
  bool set_volume(NodeId node, const VolumeSettings& settings);
  bool set_player_volume(NodeId node, float volume);
  // The player starts from the beginning of `sample`, which must be at the engine's rate and
  // have one or two channels.
  bool set_sample(NodeId node, std::shared_ptr<const SampleData> sample);
  bool set_spatial_gains(NodeId node, StereoGains gains);
  void stop(NodeId node);

  bool contains(NodeId node) const;
  std::optional<NodeKind> kind(NodeId node) const;
  // A one-shot player that played to its end, or a stopped player.
  bool has_finished(NodeId node) const;
  LoudnessReading meter_reading(NodeId node) const;
  // Players that may still sound.
  size_t voice_count();
  uint32_t voice_limit() const { return voice_limit_; }

  // Once per frame: sends what the full queue held back and frees what the mixer let go of.
  void update();
  // Manual output only: mixes `output.size() / 2` frames on the calling thread.
  void render(std::span<float> output);

 private:
  struct NodeRecord {
    std::unique_ptr<MixerNode> node;  // null: free id
    NodeKind kind = NodeKind::Bus;
    bool removing = false;
    bool stopped = false;
    bool loop = false;
    bool has_chain_volume = false;
    bool has_spatial = false;
    std::vector<uint32_t> outputs;
    // Every sample the player was given, alive until the mixer has let go of the player.
    std::vector<std::shared_ptr<const SampleData>> samples;
  };

  NodeId add(std::unique_ptr<MixerNode> node, NodeKind kind);
  NodeRecord* live(NodeId node);
  const NodeRecord* live(NodeId node) const;
  void send(const MixerCommand& command);
  void send_param(NodeId node, const NodeParam& param);
  bool reaches(uint32_t from, uint32_t to) const;
  bool playable(const SampleData& sample) const;
  void prune_voices();
  std::optional<NodeParam> volume_param(const VolumeSettings& settings) const;

  uint32_t voice_limit_;
  std::unique_ptr<Mixer> mixer_;
  std::vector<NodeRecord> records_;
  std::vector<uint32_t> free_ids_;
  uint32_t next_id_ = 0;
  std::vector<uint32_t> removing_;
  // Live players by age (oldest first), for the voice limit.
  std::map<uint64_t, uint32_t> voices_;
  uint64_t next_voice_serial_ = 0;
  std::deque<MixerCommand> backlog_;
  std::unique_ptr<AudioOutput> output_;
};

}  // namespace engine::audio
