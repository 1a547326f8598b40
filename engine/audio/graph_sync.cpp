/*
 * Brings the engine's nodes in line with the entities once per run, and can mix a frame's worth of
 * sound on demand. sync_audio_graph runs the steps in a fixed order over the shared AudioGraph,
 * whose entries remember what the engine was last told, so that mostly differences are sent.
 * Entries are dropped first, then added, labelled, fed, connected and placed, and last their ends
 * and readings go back to the world. An entry with an invalid id stands for a node the engine
 * refused; the steps skip it, except that a refused player is reported as ended.
 */
#include "engine/audio/graph_sync.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/app/time.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/audio/spatial_sync.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/transform/transform.hpp"

namespace engine::audio {

namespace {

constexpr std::string_view kLog = "engine::audio";

// Used both for volume nodes and for the volume in a player's chain, so the two read a VolumeNode
// alike.
VolumeSettings settings_of(const VolumeNode& node) {
  return {node.volume, node.smoothing_seconds, node.min_gain};
}

// Whether `entity` still carries the component its node was built for.
bool still_a_node(const World& world, Entity entity, NodeKind kind) {
  if (!world.is_alive(entity)) return false;
  switch (kind) {
    case NodeKind::Main:
      return world.has<MainBus>(entity);
    case NodeKind::Bus:
      return world.has<BusNode>(entity);
    case NodeKind::Volume:
      // Beside a SamplePlayer, a VolumeNode is part of the player's chain and not a node. A volume
      // entity that gains a player therefore loses its volume node here and is built again as a
      // player.
      return world.has<VolumeNode>(entity) && !world.has<SamplePlayer>(entity);
    case NodeKind::Meter:
      return world.has<LoudnessMeterNode>(entity);
    case NodeKind::Sampler:
      return world.has<SamplePlayer>(entity);
  }
  return false;
}

// The decoded sound behind a player's handle, once loaded.
std::shared_ptr<const SampleData> sample_data(const World& world, const SampleHandle& handle) {
  // Null covers a missing collection, an invalid handle and a sound not loaded yet; never_loads
  // tells the hopeless cases from those worth waiting for.
  const auto* samples = world.get_resource<assets::Assets<AudioSample>>();
  if (!samples || !handle.is_valid()) return nullptr;
  const AudioSample* sample = samples->get(handle);
  return sample ? sample->data : nullptr;
}

// A handle whose sound will never come: invalid, failed, or known neither to the server nor to
// the collection.
bool never_loads(const World& world, const SampleHandle& handle) {
  if (!handle.is_valid()) return true;
  const auto* server = world.get_resource<assets::AssetServer>();
  // Without a server nothing can be said about the handle, so the player goes on waiting.
  if (!server) return false;
  // A sound put straight into the collection is NotLoaded to the server yet has data, so it does
  // not count as lost.
  const assets::LoadState state = server->load_state(handle);
  return state == assets::LoadState::Failed ||
         (state == assets::LoadState::NotLoaded && !sample_data(world, handle));
}

void remove_gone(World& world, AudioEngine& engine, AudioGraph& graph) {
  // Runs before new nodes are added: an entity that swapped one node component for another loses
  // its old entry here and gets its new node in the same run.
  std::erase_if(graph.nodes, [&](const auto& item) {
    const auto& [entity, entry] = item;
    if (still_a_node(world, entity, entry.kind)) return false;
    if (entry.id.is_valid()) engine.remove(entry.id);
    return true;
  });
}

// Where `label` is, or would go, in the ascending list.
template <class Labels>
auto label_slot(Labels& labels, uint64_t label) {
  // Gives the first slot not below `label`, which need not hold it: among 3 and 8, looking for 5
  // gives the slot of 8. Callers must check for the end and for an equal label.
  return std::lower_bound(labels.begin(), labels.end(), label,
                          [](const LabelledNode& node, uint64_t l) { return node.label < l; });
}

void collect_labels(World& world, AudioGraph& graph) {
  graph.labels.clear();
  for (auto [entity, label] : world.query<Entity, const NodeLabel>()) {
    auto found = graph.nodes.find(entity);
    // Labels on entities without a working node are left out, so they cannot take the name from
    // one that has a node.
    if (found == graph.nodes.end() || !found->second.id.is_valid()) continue;
    auto slot = label_slot(graph.labels, label.id);
    if (slot == graph.labels.end() || slot->label != label.id) {
      // Inserting at the slot found keeps the list ascending, which the binary search in resolve
      // relies on.
      graph.labels.insert(slot, {label.id, entity});
    } else if (slot->entity != entity) {
      log::warn(kLog, "Audio label {}({}) is on {} and {}; connections go to the first", label.type,
                label.value, slot->entity, entity);
    }
  }
}

void add_new_nodes(World& world, AudioEngine& engine, AudioGraph& graph,
                   const ListenerFrame& listener) {
  // An entity gets one entry, so with several node components the earliest query below wins: one
  // with both BusNode and LoudnessMeterNode becomes a bus. Entries of ended players also count,
  // which keeps them from starting again.
  auto fresh = [&](Entity entity) { return !graph.nodes.contains(entity); };
  for (auto [entity] : world.query<Entity, With<MainBus>>()) {
    if (!fresh(entity)) continue;
    const bool taken = std::any_of(graph.nodes.begin(), graph.nodes.end(), [](const auto& item) {
      return item.second.kind == NodeKind::Main;
    });
    if (taken) {
      log::warn(kLog, "{} is a second main bus; ignored", entity);
      continue;
    }
    // The engine already owns its main bus; the entity is only tied to it.
    graph.nodes[entity] = {.id = engine.main_bus(), .kind = NodeKind::Main};
  }
  for (auto [entity] : world.query<Entity, With<BusNode>>()) {
    if (fresh(entity)) graph.nodes[entity] = {.id = engine.add_bus(), .kind = NodeKind::Bus};
  }
  for (auto [entity, volume] : world.query<Entity, const VolumeNode, Without<SamplePlayer>>()) {
    if (!fresh(entity)) continue;
    // A refusal is stored as an invalid id, so the engine is not asked again on the next run.
    graph.nodes[entity] = {.id = engine.add_volume(settings_of(volume)).value_or(NodeId{}),
                           .kind = NodeKind::Volume};
  }
  for (auto [entity] : world.query<Entity, With<LoudnessMeterNode>>()) {
    if (fresh(entity)) graph.nodes[entity] = {.id = engine.add_meter(), .kind = NodeKind::Meter};
  }
  for (auto [entity, player, volume, panner] :
       world.query<Entity, const SamplePlayer, Opt<const VolumeNode>, Opt<const SpatialPanner>>()) {
    // Skipping without an entry leaves the entity fresh, so it is looked at again on the next run.
    if (!fresh(entity)) continue;
    // A placed sound waits for its first global transform rather than start in the wrong place.
    if (panner && world.has<Transform>(entity) && !world.has<GlobalTransform>(entity)) continue;
    SamplerSettings settings{.sample = sample_data(world, player.sample),
                             .loop = player.mode == PlaybackMode::Loop,
                             .volume = player.volume};
    if (volume) settings.chain_volume = settings_of(*volume);
    // The pointer serves only for comparison in feed_samples; it is null while the sample is still
    // loading.
    GraphEntry entry{.kind = NodeKind::Sampler, .sample = settings.sample.get()};
    if (panner) {
      // A player that cannot be placed yet starts centred and is placed when it can be.
      entry.gains = emitter_gains(world, entity, *panner, listener);
      // `entry.gains` stays empty in the centred case, so place_emitters sends the first real
      // gains whatever their size.
      settings.spatial = entry.gains.value_or(*spatial_gains(*panner, {}));
    }
    entry.id = engine.add_sampler(settings).value_or(NodeId{});
    graph.nodes[entity] = entry;
  }
}

void apply_changes(World& world, AudioEngine& engine, AudioGraph& graph) {
  // This query also meets volumes on sample players; their entry holds the player's id, so the
  // change goes to the player.
  for (auto [entity, volume] : world.query<Entity, const VolumeNode, Changed<VolumeNode>>()) {
    auto found = graph.nodes.find(entity);
    if (found == graph.nodes.end() || !found->second.id.is_valid()) continue;
    engine.set_volume(found->second.id, settings_of(volume));
  }
  for (auto [entity, player] : world.query<Entity, const SamplePlayer, Changed<SamplePlayer>>()) {
    auto found = graph.nodes.find(entity);
    if (found == graph.nodes.end() || !found->second.id.is_valid()) continue;
    engine.set_player_volume(found->second.id, player.volume);
  }
}

// Hands players their samples as they load, and ends those whose sample never will.
void feed_samples(World& world, AudioEngine& engine, AudioGraph& graph) {
  for (auto& [entity, entry] : graph.nodes) {
    if (entry.kind != NodeKind::Sampler || !entry.id.is_valid() || entry.ended) continue;
    // Not null here: remove_gone has just dropped the sampler entries whose entity no longer has a
    // SamplePlayer.
    const SamplePlayer* player = world.get<SamplePlayer>(entity);
    std::shared_ptr<const SampleData> data = sample_data(world, player->sample);
    // The engine already has this sound. Another pointer means the sample has loaded or the
    // component now names a different one.
    if (data && data.get() == entry.sample) continue;
    if (data && engine.set_sample(entry.id, data)) {
      // Recorded only once the engine accepts it. A player that already has a sample keeps it
      // while a new handle loads, and also if that handle never does.
      entry.sample = data.get();
    } else if (data || (!entry.sample && never_loads(world, player->sample))) {
      log::debug(kLog, "The sample of {} cannot be played; the player ends", entity);
      // Only asks for the stop; report_ends sends the message once the engine says the player has
      // finished, with `failed` marking why.
      engine.stop(entry.id);
      entry.failed = true;
    }
  }
}

// A label leads to its entity and the entity to its node. Empty means that some link is missing
// for now; connect_outputs asks again on each run.
std::optional<NodeId> resolve(const AudioGraph& graph, const NodeTarget& target) {
  Entity entity;
  if (const NodeLabel* label = std::get_if<NodeLabel>(&target)) {
    auto found = label_slot(graph.labels, label->id);
    if (found == graph.labels.end() || found->label != label->id) return std::nullopt;
    entity = found->entity;
  } else {
    entity = std::get<Entity>(target);
  }
  auto found = graph.nodes.find(entity);
  if (found == graph.nodes.end() || !found->second.id.is_valid()) return std::nullopt;
  return found->second.id;
}

// Makes every node's outputs what its entity asks for. Targets that do not exist yet are
// connected once they do.
void connect_outputs(World& world, AudioEngine& engine, AudioGraph& graph) {
  // Every node is checked every frame: the lists are kept between runs.
  struct Lists {
    std::vector<NodeId> wanted;
    std::vector<NodeId> current;
  };
  auto& [wanted, current] = world.local<Lists>();
  for (auto& [entity, entry] : graph.nodes) {
    if (!entry.id.is_valid() || entry.ended) continue;
    wanted.clear();
    // Only a missing component sends a player to the main bus. An empty list, or targets that do
    // not resolve yet, leave it without outputs.
    if (const AudioConnections* connections = world.get<AudioConnections>(entity)) {
      for (const NodeTarget& target : connections->targets) {
        if (auto id = resolve(graph, target)) wanted.push_back(*id);
      }
    } else if (entry.kind == NodeKind::Sampler) {
      wanted.push_back(engine.main_bus());
    }
    engine.outputs(entry.id, current);
    // Dropping old outputs before connecting new ones frees their places, as a mixer node holds at
    // most kMaxOutputs.
    for (NodeId output : current) {
      if (std::find(wanted.begin(), wanted.end(), output) == wanted.end()) {
        engine.disconnect(entry.id, output);
      }
    }
    // A refusal is forgotten once the target is no longer wanted, so naming it again later makes a
    // new attempt.
    std::erase_if(entry.refused, [&](NodeId id) {
      return std::find(wanted.begin(), wanted.end(), id) == wanted.end();
    });
    for (NodeId output : wanted) {
      const bool known =
          std::find(current.begin(), current.end(), output) != current.end() ||
          std::find(entry.refused.begin(), entry.refused.end(), output) != entry.refused.end();
      // Without the refused list, a connection the engine turns down would be tried again on every
      // run.
      if (!known && !engine.connect(entry.id, output)) entry.refused.push_back(output);
    }
  }
}

void place_emitters(World& world, AudioEngine& engine, AudioGraph& graph,
                    const ListenerFrame& listener) {
  for (auto [entity, panner] : world.query<Entity, const SpatialPanner, With<SamplePlayer>>()) {
    auto found = graph.nodes.find(entity);
    if (found == graph.nodes.end() || !found->second.id.is_valid()) continue;
    GraphEntry& entry = found->second;
    auto gains = emitter_gains(world, entity, panner, listener);
    if (!gains) {
      log::debug(kLog, "{} has no finite position; its sound stays where it was", entity);
      continue;
    }
    // Compared with the gains last sent, not those of the last frame, so slow drift adds up until
    // it is sent. A left gain going from 0.5 to 0.500004 is held back; at 0.50002 it goes out.
    const bool moved = !entry.gains || std::abs(entry.gains->left - gains->left) > 1e-5f ||
                       std::abs(entry.gains->right - gains->right) > 1e-5f;
    // Gains the engine did not take are not recorded, so the next run sends them again.
    if (moved && engine.set_spatial_gains(entry.id, *gains)) entry.gains = gains;
  }
}

void report_ends(World& world, AudioEngine& engine, AudioGraph& graph) {
  for (auto& [entity, entry] : graph.nodes) {
    if (entry.kind != NodeKind::Sampler || entry.ended) continue;
    // A player the engine refused has no node to ask and counts as ended at once.
    if (entry.id.is_valid() && !engine.has_finished(entry.id)) continue;
    // Set first and kept with the entry, so the end is reported once even if the entity lives on.
    entry.ended = true;
    world.write_message(SoundEnded{entity, entry.failed || !entry.id.is_valid()});
    const SamplePlayer* player = world.get<SamplePlayer>(entity);
    // Goes through the command queue, so the entity is still there for the rest of this loop;
    // remove_gone drops its entry on a later run.
    if (player && player->despawn_on_end) world.commands().entity(entity).despawn_recursive();
  }
}

void publish_readings(World& world, AudioEngine& engine, AudioGraph& graph) {
  // Walks the graph and not a query, since inserting a component can move the entity's data in the
  // world.
  for (auto& [entity, entry] : graph.nodes) {
    if (entry.kind != NodeKind::Meter || !entry.id.is_valid()) continue;
    LoudnessReading reading = engine.meter_reading(entry.id);
    if (reading.measured) world.insert(entity, LoudnessMeterReading{reading});
  }
}

}  // namespace

void sync_audio_graph(World& world) {
  AudioEngine& engine = *world.resource<Audio>().engine;
  AudioGraph& graph = world.resource_mut<AudioGraph>().bypass_change_detection();
  // Taken once, so new and existing emitters are placed against the same listener.
  const ListenerFrame listener = listener_frame(world);
  remove_gone(world, engine, graph);
  add_new_nodes(world, engine, graph, listener);
  // After adding, so labels on nodes built in this run can already be connected to; before
  // connect_outputs, which looks them up.
  collect_labels(world, graph);
  apply_changes(world, engine, graph);
  feed_samples(world, engine, graph);
  connect_outputs(world, engine, graph);
  place_emitters(world, engine, graph, listener);
  report_ends(world, engine, graph);
  publish_readings(world, engine, graph);
  engine.update();
}

void mix_frame(World& world) {
  AudioEngine& engine = *world.resource<Audio>().engine;
  AudioGraph& graph = world.resource_mut<AudioGraph>().bypass_change_detection();
  // Whole frames are mixed and the fraction is carried over, so the total keeps pace with time. At
  // 48000 Hz, steps of 10.1 ms want 484.8 frames: the first mixes 484 and owes 0.8, the next wants
  // 485.6, mixes 485 and owes 0.6.
  const double wanted =
      seconds(world.resource<Time>().delta) * engine.sample_rate() + graph.frames_owed;
  const auto frames = static_cast<size_t>(std::floor(wanted));
  graph.frames_owed = wanted - static_cast<double>(frames);
  if (frames == 0) return;
  // Kept between runs, so its memory is reused.
  std::vector<float>& block = world.local<std::vector<float>>();
  block.resize(frames * kChannels);
  engine.render(block);
  if (auto capture = world.get_resource_mut<AudioCapture>()) {
    capture->samples.insert(capture->samples.end(), block.begin(), block.end());
  }
}

std::optional<NodeId> node_of(const World& world, Entity entity) {
  const AudioGraph* graph = world.get_resource<AudioGraph>();
  // No graph resource means no nodes, so asking is allowed without the plugin. A refused node
  // gives nothing as well.
  if (!graph) return std::nullopt;
  auto found = graph->nodes.find(entity);
  if (found == graph->nodes.end() || !found->second.id.is_valid()) return std::nullopt;
  return found->second.id;
}

}  // namespace engine::audio
