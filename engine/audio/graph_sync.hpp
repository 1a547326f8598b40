#pragma once
// The bookkeeping between entities and the engine's nodes, and the systems that keep them in
// step (see audio_plugin.hpp).

#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_engine.hpp"
#include "engine/ecs/entity.hpp"

namespace engine {
class World;
}

namespace engine::audio {

struct GraphEntry {
  NodeId id;  // invalid: the engine refused the node
  NodeKind kind = NodeKind::Bus;
  const SampleData* sample = nullptr;  // as last given to the engine
  std::optional<StereoGains> gains;    // as last given to the engine
  std::vector<NodeId> refused;         // outputs the engine refused; not asked again
  bool ended = false;
  bool failed = false;  // a player that could never start
};

struct LabelledNode {
  uint64_t label;
  Entity entity;
};

struct AudioGraph {
  std::unordered_map<Entity, GraphEntry> nodes;
  // Rebuilt every frame, so kept in one reused buffer: ascending by label, one entity each.
  std::vector<LabelledNode> labels;
  double frames_owed = 0.0;  // mixing each frame: the fraction of a frame carried over
};

void sync_audio_graph(World& world);
void mix_frame(World& world);

}  // namespace engine::audio
