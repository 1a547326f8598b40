#pragma once
// The mixer thread's side of the graph. The frame thread describes changes as commands in a
// lock-free queue; the mixer applies them between blocks, keeps the nodes in an order where
// every node runs after all nodes that feed it, and sums each node's output into the inputs of
// the nodes it feeds. Everything it needs is sized at construction: rendering never allocates
// and never locks.

#include <cstdint>
#include <vector>

#include "engine/audio/mixer_node.hpp"
#include "engine/audio/spsc_queue.hpp"

namespace engine::audio {

inline constexpr uint32_t kMaxOutputs = 8;
// The main bus: whatever reaches it is what the output plays.
inline constexpr uint32_t kMainNode = 0;

struct MixerCommand {
  enum class Kind : uint8_t { Add, Remove, Connect, Disconnect, Param };
  Kind kind = Kind::Param;
  uint32_t node = 0;
  uint32_t target = 0;         // Connect, Disconnect
  MixerNode* added = nullptr;  // Add
  NodeParam param;             // Param
};

class Mixer {
 public:
  Mixer(uint32_t sample_rate, uint32_t max_nodes, size_t queue_capacity);

  uint32_t sample_rate() const { return sample_rate_; }
  uint32_t max_nodes() const { return static_cast<uint32_t>(slots_.size()); }

  // Frame thread: false when the queue is full.
  bool push(const MixerCommand& command) { return commands_.push(command); }

  // Mixer thread: applies the queued commands, then mixes `frames` interleaved stereo frames.
  void render(float* output, uint32_t frames);

 private:
  struct Slot {
    MixerNode* node = nullptr;
    uint32_t outputs[kMaxOutputs];
    uint32_t output_count = 0;
    bool has_input = false;
  };

  void apply(const MixerCommand& command);
  void remove(uint32_t node);
  void sort();
  void mix_block(float* output, uint32_t frames);

  uint32_t sample_rate_;
  std::vector<Slot> slots_;
  uint32_t slot_bound_ = 0;  // one past the highest slot ever used
  std::vector<uint32_t> order_;
  uint32_t order_size_ = 0;
  std::vector<uint32_t> indegree_;
  bool order_dirty_ = false;
  SpscQueue<MixerCommand> commands_;
};

}  // namespace engine::audio
