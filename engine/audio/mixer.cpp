/*
 * Runs the node graph on the rendering side. render first applies the queued commands, sorts the
 * nodes again if their connections changed, then mixes block by block with each node running after
 * those that feed it. Nodes are known by slot number, and each holds an input buffer that its
 * sources fill.
 */
#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <cstring>

namespace engine::audio {

// The order and count arrays have room for every slot from the start, so sorting needs no memory
// while rendering.
Mixer::Mixer(uint32_t sample_rate, uint32_t max_nodes, size_t queue_capacity)
    : sample_rate_(sample_rate),
      slots_(max_nodes),
      order_(max_nodes),
      indegree_(max_nodes),
      commands_(queue_capacity) {}

void Mixer::apply(const MixerCommand& command) {
  if (command.node >= slots_.size()) return;
  Slot& slot = slots_[command.node];
  switch (command.kind) {
    case MixerCommand::Kind::Add:
      slot = Slot{};
      slot.node = command.added;
      // One past the highest slot used so far, which bounds the loops over slots: adding node 7
      // makes it at least 8. It does not shrink on removal.
      slot_bound_ = std::max(slot_bound_, command.node + 1);
      order_dirty_ = true;
      break;
    case MixerCommand::Kind::Remove:
      remove(command.node);
      break;
    case MixerCommand::Kind::Connect: {
      if (command.target >= slots_.size() || !slot.node || !slots_[command.target].node ||
          slot.output_count == kMaxOutputs) {
        break;
      }
      auto end = slot.outputs + slot.output_count;
      // A second connection to the same target would mix the sound in twice.
      if (std::find(slot.outputs, end, command.target) != end) break;
      slot.outputs[slot.output_count++] = command.target;
      order_dirty_ = true;
      break;
    }
    case MixerCommand::Kind::Disconnect: {
      auto end = slot.outputs + slot.output_count;
      // The last output fills the gap: removing 4 from 4, 7, 9 leaves 9, 7. Their order does not
      // matter, since inputs are summed.
      auto found = std::find(slot.outputs, end, command.target);
      if (found == end) break;
      *found = *(end - 1);
      --slot.output_count;
      order_dirty_ = true;
      break;
    }
    case MixerCommand::Kind::Param:
      if (slot.node) slot.node->apply(command.param);
      break;
  }
}

void Mixer::remove(uint32_t node) {
  Slot& slot = slots_[node];
  if (!slot.node) return;
  MixerNode* released = slot.node;
  slot = Slot{};
  // Nothing may feed a node that is gone.
  for (uint32_t i = 0; i < slot_bound_; ++i) {
    Slot& other = slots_[i];
    auto end = other.outputs + other.output_count;
    auto found = std::find(other.outputs, end, node);
    if (found == end) continue;
    *found = *(end - 1);
    --other.output_count;
  }
  // order_ still lists the removed slot, and mix_block uses slot.node unchecked, so a sort must
  // come before the next block.
  order_dirty_ = true;
  // Must stay last: whoever sees the flag with an acquire load knows the mixer no longer uses the
  // node.
  released->released.store(true, std::memory_order_release);
}

// Kahn's algorithm over the live slots; a node caught in a cycle (which the frame thread
// refuses to build) would simply never run.
void Mixer::sort() {
  for (uint32_t i = 0; i < slot_bound_; ++i) indegree_[i] = 0;
  for (uint32_t i = 0; i < slot_bound_; ++i) {
    const Slot& slot = slots_[i];
    if (!slot.node) continue;
    for (uint32_t k = 0; k < slot.output_count; ++k) ++indegree_[slot.outputs[k]];
  }
  order_size_ = 0;
  for (uint32_t i = 0; i < slot_bound_; ++i) {
    if (slots_[i].node && indegree_[i] == 0) order_[order_size_++] = i;
  }
  // order_ is also the work queue: a node joins when its last source has been taken. If 2 feeds 1
  // and 1 feeds 0, only 2 starts with no sources, and the order becomes 2, 1, 0.
  for (uint32_t next = 0; next < order_size_; ++next) {
    const Slot& slot = slots_[order_[next]];
    for (uint32_t k = 0; k < slot.output_count; ++k) {
      const uint32_t target = slot.outputs[k];
      if (--indegree_[target] == 0 && slots_[target].node) order_[order_size_++] = target;
    }
  }
  order_dirty_ = false;
}

namespace {

// The two ranges must not overlap, as __restrict promises the compiler.
void add_block(float* __restrict destination, const float* __restrict source, uint32_t samples) {
  for (uint32_t i = 0; i < samples; ++i) destination[i] += source[i];
}

}  // namespace

void Mixer::mix_block(float* output, uint32_t frames) {
  const uint32_t samples = frames * kChannels;
  const float* main_output = nullptr;
  for (uint32_t n = 0; n < order_size_; ++n) {
    const uint32_t id = order_[n];
    Slot& slot = slots_[id];
    MixerNode* node = slot.node;
    // A node feeding exactly one other may mix straight into that node's input.
    if (slot.output_count == 1 && node->mixes_into()) {
      Slot& target = slots_[slot.outputs[0]];
      // The node is told whether to add to the input or to overwrite it, and returns whether it
      // wrote anything.
      if (node->mix_into(target.node->input, target.has_input, frames)) target.has_input = true;
      continue;
    }
    const float* produced = node->process(node->input, slot.has_input, frames);
    // Cleared once used, so in the next block the first source overwrites the old samples.
    slot.has_input = false;
    if (id == kMainNode) main_output = produced;
    if (!produced) continue;
    for (uint32_t k = 0; k < slot.output_count; ++k) {
      Slot& target = slots_[slot.outputs[k]];
      // The first source copies and later ones add, which spares clearing the input buffers for
      // every block.
      if (!target.has_input) {
        std::memcpy(target.node->input, produced, sizeof(float) * samples);
        target.has_input = true;
      } else {
        add_block(target.node->input, produced, samples);
      }
    }
  }
  // The output is written in both cases, so a silent main node does not leave old samples in the
  // caller's buffer.
  if (main_output) {
    std::memcpy(output, main_output, sizeof(float) * samples);
  } else {
    std::memset(output, 0, sizeof(float) * samples);
  }
}

void Mixer::render(float* output, uint32_t frames) {
  while (auto command = commands_.pop()) apply(*command);
  // After the whole queue is drained, so many changes cost one sort and none takes effect between
  // two blocks of a call.
  if (order_dirty_) sort();
  while (frames > 0) {
    const uint32_t block = std::min(frames, kBlockFrames);
    mix_block(output, block);
    output += block * kChannels;
    frames -= block;
  }
}

}  // namespace engine::audio
