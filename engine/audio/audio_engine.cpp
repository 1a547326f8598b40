/*
 * Keeps the frame thread's own picture of the mixer graph in records_ and turns accepted changes
 * into mixer commands. A call looks its node up through live(), checks the request, updates the
 * record and then sends the command, so later checks see the new state before the mixer has acted
 * on it. Commands the queue cannot take wait in backlog_. The records own nodes and samples while
 * the mixer gets raw pointers, so remove() only marks a node, and update() frees it in a later
 * call, once its released flag is set.
 */
#include "engine/audio/audio_engine.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/processors.hpp"
#include "engine/audio/sampler_processor.hpp"
#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"

namespace engine::audio {

namespace {

constexpr std::string_view kLog = "engine::audio";

constexpr std::string_view kind_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::Main:
      return "main bus";
    case NodeKind::Bus:
      return "bus";
    case NodeKind::Volume:
      return "volume node";
    case NodeKind::Meter:
      return "loudness meter";
    case NodeKind::Sampler:
      return "sample player";
  }
  return "node";
}

// A level the mixer may use: finite and not negative, at most kMaxGain.
std::optional<float> checked_gain(float gain) {
  if (!std::isfinite(gain) || gain < 0.0f) return std::nullopt;
  return std::min(gain, kMaxGain);
}

std::unique_ptr<AudioOutput> open_output_for(const AudioEngineConfig& config) {
  switch (config.output) {
    case OutputKind::Device:
      if (auto device = open_device_output(config.sample_rate)) return device;
      log::info(kLog, "Mixing without a sound device");
      return make_null_output(config.sample_rate);
    case OutputKind::Null:
      return make_null_output(config.sample_rate);
    case OutputKind::Manual:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

// The output is opened before the mixer is built because a device may settle on another rate, and
// the mixer and its nodes must use the rate it really runs at. It starts last, after the Add for
// the main bus has been sent.
AudioEngine::AudioEngine(const AudioEngineConfig& config)
    : voice_limit_(std::max<uint32_t>(config.voice_limit, 1)), output_(open_output_for(config)) {
  const uint32_t rate = output_ ? output_->sample_rate() : config.sample_rate;
  const uint32_t max_nodes = std::max<uint32_t>(config.max_nodes, 2);
  mixer_ = std::make_unique<Mixer>(rate, max_nodes, config.queue_capacity);
  records_.resize(max_nodes);
  // Must stay the first add: it takes id 0 from next_id_, and main_bus() hands out kMainNode
  // without looking anything up.
  add(std::make_unique<MainProcessor>(rate), NodeKind::Main);
  if (output_) {
    output_->start(*mixer_);
    log::info(kLog, "Audio output: {}", output_->describe());
  }
}

AudioEngine::~AudioEngine() {
  // The mixer thread stops before any node it might still call is freed.
  if (output_) output_->stop();
}

std::string AudioEngine::describe_output() const {
  return output_ ? output_->describe() : fmt::format("manual ({} Hz)", sample_rate());
}

// Ids given back by update() are reused before fresh ones are taken. When neither is left, the
// node is destroyed and the caller gets an invalid NodeId.
NodeId AudioEngine::add(std::unique_ptr<MixerNode> node, NodeKind kind) {
  uint32_t id;
  if (!free_ids_.empty()) {
    id = free_ids_.back();
    free_ids_.pop_back();
  } else if (next_id_ < records_.size()) {
    id = next_id_++;
  } else {
    log::warn(kLog, "Audio graph full ({} nodes); {} not added", records_.size(), kind_name(kind));
    return NodeId{};
  }
  NodeRecord& record = records_[id];
  record = NodeRecord{};
  record.kind = kind;
  record.node = std::move(node);
  send({.kind = MixerCommand::Kind::Add, .node = id, .added = record.node.get()});
  return NodeId{id};
}

// Gives null for an index out of range (a default NodeId among them), a free id, or a node marked
// by remove(), which callers thus lose sight of at once.
AudioEngine::NodeRecord* AudioEngine::live(NodeId node) {
  if (node.index >= records_.size()) return nullptr;
  NodeRecord& record = records_[node.index];
  return record.node && !record.removing ? &record : nullptr;
}

const AudioEngine::NodeRecord* AudioEngine::live(NodeId node) const {
  return const_cast<AudioEngine*>(this)->live(node);
}

// Once anything is in the backlog, new commands must join it even if the queue has room again;
// otherwise a Param or Connect could overtake the Add of its own node.
void AudioEngine::send(const MixerCommand& command) {
  if (backlog_.empty() && mixer_->push(command)) return;
  backlog_.push_back(command);
}

void AudioEngine::send_param(NodeId node, const NodeParam& param) {
  send({.kind = MixerCommand::Kind::Param, .node = node.index, .param = param});
}

bool AudioEngine::playable(const SampleData& sample) const {
  if (sample.sample_rate != sample_rate() || (sample.channels != 1 && sample.channels != 2)) {
    log::warn(kLog, "Refused a sample of {} channels at {} Hz (the mixer plays 1 or 2 at {} Hz)",
              sample.channels, sample.sample_rate, sample_rate());
    return false;
  }
  return true;
}

NodeId AudioEngine::add_bus() {
  return add(std::make_unique<PassProcessor>(), NodeKind::Bus);
}

// Turns settings into a mixer parameter: a is the target gain, b the minimum gain, frames the
// length of the smoothing. The defaults at 48000 Hz give 0.015 * 48000 = 720 frames. A non-finite
// setting, or a negative gain, smoothing time or minimum, refuses the whole change.
std::optional<NodeParam> AudioEngine::volume_param(const VolumeSettings& settings) const {
  std::optional<float> gain;
  if (std::isfinite(settings.volume.value())) {
    // A finite level in decibels may still overflow a float: that is just very loud.
    const float linear = settings.volume.linear_gain();
    gain = checked_gain(std::isinf(linear) ? kMaxGain : linear);
  }
  if (!gain || !std::isfinite(settings.smoothing_seconds) || settings.smoothing_seconds < 0.0f ||
      !std::isfinite(settings.min_gain) || settings.min_gain < 0.0f) {
    log::warn(kLog, "Refused volume {}{} (smoothing {} s, minimum gain {})",
              settings.volume.value(), settings.volume.is_decibels() ? " dB" : "",
              settings.smoothing_seconds, settings.min_gain);
    return std::nullopt;
  }
  // Computed in double and capped at 1e9, so that a huge smoothing time still fits both the long
  // from lround and the uint32_t.
  const double frames =
      std::min(static_cast<double>(settings.smoothing_seconds) * sample_rate(), 1e9);
  return NodeParam{.kind = NodeParam::Kind::Volume,
                   .a = *gain,
                   .b = settings.min_gain,
                   .frames = static_cast<uint32_t>(std::lround(frames))};
}

std::optional<NodeId> AudioEngine::add_volume(const VolumeSettings& settings) {
  auto param = volume_param(settings);
  if (!param) return std::nullopt;
  NodeId id = add(std::make_unique<GainProcessor>(GainRamp(param->a, param->frames, param->b)),
                  NodeKind::Volume);
  return id.is_valid() ? std::optional(id) : std::nullopt;
}

NodeId AudioEngine::add_meter() {
  return add(std::make_unique<LoudnessProcessor>(sample_rate()), NodeKind::Meter);
}

// Drops players that ended by themselves. stop() and remove() take theirs out directly, so an id
// in voices_ still names the player it was entered for, even though ids are reused.
void AudioEngine::prune_voices() {
  std::erase_if(voices_, [&](const auto& entry) { return has_finished(NodeId{entry.second}); });
}

size_t AudioEngine::voice_count() {
  prune_voices();
  return voices_.size();
}

// All settings are checked before the voice limit is applied, so a request with invalid settings
// never costs a playing sound its voice.
std::optional<NodeId> AudioEngine::add_sampler(const SamplerSettings& settings) {
  SamplerChain chain;
  chain.loop = settings.loop;
  auto player_volume = checked_gain(settings.volume);
  if (!player_volume) {
    log::warn(kLog, "Refused sample player with volume {}", settings.volume);
    return std::nullopt;
  }
  chain.player_volume = *player_volume;
  if (settings.chain_volume) {
    auto param = volume_param(*settings.chain_volume);
    if (!param) return std::nullopt;
    chain.volume = GainRamp(param->a, param->frames, param->b);
  }
  if (settings.spatial) {
    auto left = checked_gain(settings.spatial->left);
    auto right = checked_gain(settings.spatial->right);
    if (!left || !right) {
      log::warn(kLog, "Refused sample player with panning gains {} / {}", settings.spatial->left,
                settings.spatial->right);
      return std::nullopt;
    }
    chain.spatial = StereoGains{*left, *right};
  }
  if (settings.sample && !playable(*settings.sample)) return std::nullopt;

  prune_voices();
  if (voices_.size() >= voice_limit_) {
    // Keys are rising serial numbers, so iteration goes from oldest to newest and the first entry
    // that does not loop is the oldest one-shot.
    auto oldest_one_shot = std::find_if(voices_.begin(), voices_.end(), [&](const auto& entry) {
      return !records_[entry.second].loop;
    });
    if (oldest_one_shot == voices_.end()) {
      log::limited::warn(kLog, "All {} voices hold looping sounds; a new sound is dropped",
                         voice_limit_);
      return std::nullopt;
    }
    log::debug(kLog, "Voice limit of {} reached; stopping the oldest one-shot", voice_limit_);
    // stop() erases this entry from voices_, which invalidates the iterator; the id is copied out
    // before that.
    stop(NodeId{oldest_one_shot->second});
  }

  NodeId id = add(std::make_unique<SamplerProcessor>(chain), NodeKind::Sampler);
  if (!id.is_valid()) return std::nullopt;
  NodeRecord& record = records_[id.index];
  record.loop = settings.loop;
  record.has_chain_volume = settings.chain_volume.has_value();
  record.has_spatial = settings.spatial.has_value();
  voices_.emplace(next_voice_serial_++, id.index);
  if (settings.sample) set_sample(id, settings.sample);
  return id;
}

// Unlinks the node from every source and gives up its voice now, but the node, its samples and its
// id stay until update() sees the released flag. The main bus is left alone.
void AudioEngine::remove(NodeId node) {
  NodeRecord* record = live(node);
  if (!record || record->kind == NodeKind::Main) return;
  record->removing = true;
  record->outputs.clear();
  for (NodeRecord& other : records_) std::erase(other.outputs, node.index);
  std::erase_if(voices_, [&](const auto& entry) { return entry.second == node.index; });
  removing_.push_back(node.index);
  send({.kind = MixerCommand::Kind::Remove, .node = node.index});
}

// Depth-first search over the recorded connections, including those the mixer has not applied yet.
// The seen flags keep a node reached by several paths from being expanded twice.
bool AudioEngine::reaches(uint32_t from, uint32_t to) const {
  std::vector<uint32_t> stack{from};
  std::vector<bool> seen(records_.size());
  while (!stack.empty()) {
    uint32_t node = stack.back();
    stack.pop_back();
    if (node == to) return true;
    if (seen[node]) continue;
    seen[node] = true;
    for (uint32_t next : records_[node].outputs) stack.push_back(next);
  }
  return false;
}

bool AudioEngine::connect(NodeId from, NodeId to) {
  NodeRecord* source = live(from);
  const NodeRecord* target = live(to);
  if (!source || !target) {
    log::warn(kLog, "Cannot connect audio node {} to {}: no such node", from.index, to.index);
    return false;
  }
  if (std::find(source->outputs.begin(), source->outputs.end(), to.index) !=
      source->outputs.end()) {
    return true;
  }
  if (target->kind == NodeKind::Sampler) {
    log::warn(kLog, "Cannot connect audio node {} to {}: a sample player takes no input",
              from.index, to.index);
    return false;
  }
  // The new edge closes a loop exactly when the target already leads to the source: with bus 1
  // feeding 2 and 2 feeding 3, connecting 3 to 1 is refused because 1 reaches 3.
  if (from == to || reaches(to.index, from.index)) {
    log::warn(kLog, "Cannot connect audio node {} to {}: that would make a loop", from.index,
              to.index);
    return false;
  }
  if (source->outputs.size() >= kMaxOutputs) {
    log::warn(kLog, "Cannot connect audio node {} to {}: it already feeds {} nodes", from.index,
              to.index, kMaxOutputs);
    return false;
  }
  source->outputs.push_back(to.index);
  send({.kind = MixerCommand::Kind::Connect, .node = from.index, .target = to.index});
  return true;
}

// A command goes out only for an edge on record. The target needs no check, as remove() strips its
// id from every list.
void AudioEngine::disconnect(NodeId from, NodeId to) {
  NodeRecord* source = live(from);
  if (!source || std::erase(source->outputs, to.index) == 0) return;
  send({.kind = MixerCommand::Kind::Disconnect, .node = from.index, .target = to.index});
}

void AudioEngine::outputs(NodeId node, std::vector<NodeId>& out) const {
  out.clear();
  if (const NodeRecord* record = live(node)) {
    for (uint32_t output : record->outputs) out.push_back(NodeId{output});
  }
}

bool AudioEngine::set_volume(NodeId node, const VolumeSettings& settings) {
  const NodeRecord* record = live(node);
  if (!record || !(record->kind == NodeKind::Volume || record->has_chain_volume)) return false;
  auto param = volume_param(settings);
  if (!param) return false;
  send_param(node, *param);
  return true;
}

bool AudioEngine::set_player_volume(NodeId node, float volume) {
  const NodeRecord* record = live(node);
  auto gain = checked_gain(volume);
  if (!record || record->kind != NodeKind::Sampler || !gain) return false;
  send_param(node, {.kind = NodeParam::Kind::PlayerVolume, .a = *gain});
  return true;
}

bool AudioEngine::set_sample(NodeId node, std::shared_ptr<const SampleData> sample) {
  NodeRecord* record = live(node);
  if (!record || record->kind != NodeKind::Sampler || !sample || !playable(*sample)) return false;
  const SampleData* raw = sample.get();
  // The record must share ownership before the command goes out, because the command carries only
  // a raw pointer. Earlier samples stay too, since the mixer may still be reading one.
  record->samples.push_back(std::move(sample));
  send_param(node, {.kind = NodeParam::Kind::Sample, .sample = raw});
  return true;
}

bool AudioEngine::set_spatial_gains(NodeId node, StereoGains gains) {
  const NodeRecord* record = live(node);
  auto left = checked_gain(gains.left);
  auto right = checked_gain(gains.right);
  if (!record || !record->has_spatial || !left || !right) return false;
  send_param(node, {.kind = NodeParam::Kind::SpatialGains, .a = *left, .b = *right});
  return true;
}

// Takes effect here at once: has_finished() turns true and the voice is free before the mixer has
// handled the command. The node stays in the graph until remove().
void AudioEngine::stop(NodeId node) {
  NodeRecord* record = live(node);
  if (!record || record->kind != NodeKind::Sampler || record->stopped) return;
  record->stopped = true;
  std::erase_if(voices_, [&](const auto& entry) { return entry.second == node.index; });
  send_param(node, {.kind = NodeParam::Kind::Stop});
}

bool AudioEngine::contains(NodeId node) const {
  return live(node) != nullptr;
}

std::optional<NodeKind> AudioEngine::kind(NodeId node) const {
  const NodeRecord* record = live(node);
  return record ? std::optional(record->kind) : std::nullopt;
}

bool AudioEngine::has_finished(NodeId node) const {
  const NodeRecord* record = live(node);
  if (!record || record->kind != NodeKind::Sampler) return false;
  return record->stopped || static_cast<const SamplerProcessor&>(*record->node).finished();
}

LoudnessReading AudioEngine::meter_reading(NodeId node) const {
  const NodeRecord* record = live(node);
  if (!record || record->kind != NodeKind::Meter) return {};
  return static_cast<const LoudnessProcessor&>(*record->node).reading();
}

// Sends the backlog from the front and stops at the first command the queue refuses, so the order
// is kept for the next call.
void AudioEngine::update() {
  while (!backlog_.empty() && mixer_->push(backlog_.front())) backlog_.pop_front();
  std::erase_if(removing_, [&](uint32_t id) {
    NodeRecord& record = records_[id];
    // The acquire load keeps the reset below from being ordered before the flag is seen. The reset
    // frees the node and its samples, and only then may the id be handed out again.
    if (!record.node->released.load(std::memory_order_acquire)) return false;
    record = NodeRecord{};
    free_ids_.push_back(id);
    return true;
  });
}

void AudioEngine::render(std::span<float> output) {
  // An engine with an output has that output driving the mixer, so mixing here as well would run
  // it from two places.
  if (output_) {
    log::warn(kLog, "render() is for the manual output only");
    return;
  }
  // This update hands over waiting commands so that the mix includes them; the one after it
  // collects nodes released during the mix.
  update();
  mixer_->render(output.data(), static_cast<uint32_t>(output.size() / kChannels));
  update();
}

}  // namespace engine::audio
