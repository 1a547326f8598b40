/*
 * Turns collision events into short positional sounds. `setup_collision_sounds` requests the
 * samples and creates the resources; `play_collision_sounds` then takes each run's events through
 * the cooldowns, the material choice, the sample choice and the position, and spawns one player
 * entity per accepted event on the Collision bus. A single run counter stands in for randomness:
 * it selects hard or soft, the sample to start from and the volume. The cooldowns are written only
 * after a sound is spawned, so a rejected event costs the next one nothing.
 */
#include "src/bin/client/audio/collision_sounds.hpp"

#include <fmt/format.h>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/collision_events.hpp"
#include "engine/transform/transform.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/sound_helpers.hpp"
#include "src/bin/client/state.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/ids.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::collision_sounds";

// A file name and how many numbered files it has ("metal/metal_box_impact_hard" 1 to 3).
struct Files {
  std::string_view name;
  int count;
};
struct SetFiles {
  std::vector<Files> hard;
  std::vector<Files> soft;
};

// In the order of SoundSet, hard before soft.
const std::vector<SetFiles>& sound_files() {
  static const std::vector<SetFiles> files = {
      {{{"metal/metal_box_impact_hard", 3},
        {"metal/metal_barrel_impact_hard", 3},
        {"metal/metal_canister_impact_hard", 3}},
       {{"metal/metal_box_impact_soft", 3},
        {"metal/metal_barrel_impact_soft", 3},
        {"metal/metal_canister_impact_soft", 3}}},
      {{{"wood/wood_box_impact_hard", 6},
        {"wood/wood_crate_impact_hard", 3},
        {"wood/wood_plank_impact_hard", 3}},
       {{"wood/wood_box_impact_soft", 3},
        {"wood/wood_crate_impact_soft", 3},
        {"wood/wood_plank_impact_soft", 3},
        {"wood/wood_solid_impact_soft", 3}}},
      {{{"concrete/concrete_impact_hard", 3},
        {"concrete/concrete_block_impact_hard", 3},
        {"concrete/rock_impact_hard", 4}},
       {{"concrete/concrete_impact_soft", 3}, {"concrete/rock_impact_soft", 3}}},
      {{{"glass/glass_impact_hard", 3},
        {"glass/glass_sheet_impact_hard", 3},
        {"glass/glass_bottle_impact_hard", 3}},
       {{"glass/glass_impact_soft", 3}, {"glass/glass_sheet_impact_soft", 3}}},
      {{{"cardboard/cardboard_box_impact_hard", 7}}, {{"cardboard/cardboard_box_impact_soft", 7}}},
  };
  return files;
}

std::string sample_path(const Files& files, int n) {
  return fmt::format("cache://sound/physics/{}{}.ogg", files.name, n);
}

std::vector<engine::audio::SampleHandle> load_list(const engine::assets::AssetServer& server,
                                                   const std::vector<Files>& list) {
  std::vector<engine::audio::SampleHandle> handles;
  // Flattens the groups into one list, so a group with more files is also met more often when the
  // list is walked.
  for (const Files& files : list) {
    for (int n = 1; n <= files.count; ++n)
      handles.push_back(server.load<engine::audio::AudioSample>(sample_path(files, n)));
  }
  return handles;
}

// Ranks surfaces for a collision of two different ones; the higher rank is heard. Metal and
// Chainlink share the top rank, which changes nothing audible because both use the Metal sounds.
int priority(SurfaceMaterial material) {
  switch (material) {
    case SurfaceMaterial::Concrete:
      return 4;
    case SurfaceMaterial::Metal:
      return 5;
    case SurfaceMaterial::Wood:
      return 2;
    case SurfaceMaterial::Tile:
      return 3;
    case SurfaceMaterial::Grass:
      return 0;
    case SurfaceMaterial::Water:
      return 1;
    case SurfaceMaterial::Chainlink:
      return 5;
  }
  return 0;
}

// A `then` later than `now` gives zero, not a negative time, so it counts as having just happened.
engine::Duration since(engine::Duration now, engine::Duration then) {
  return now > then ? now - then : engine::Duration{0};
}

// Puts the entity with the smaller bits first, so (a, b) and (b, a) share one cooldown entry.
PairKey pair_key(engine::Entity a, engine::Entity b) {
  return a.bits() <= b.bits() ? PairKey{a, b} : PairKey{b, a};
}

// Halfway between the two bodies' origins, not the point of contact. With one transform missing
// the other's position is used, and with both missing there is none.
std::optional<glm::vec3> midpoint(const engine::World& world, engine::Entity a, engine::Entity b) {
  const auto* first = world.get<engine::GlobalTransform>(a);
  const auto* second = world.get<engine::GlobalTransform>(b);
  if (first && second) return (first->translation() + second->translation()) * 0.5f;
  if (first) return first->translation();
  if (second) return second->translation();
  return std::nullopt;
}

std::optional<SurfaceMaterial> material_of(const engine::World& world, engine::Entity entity) {
  const auto* material = world.get<SurfaceMaterial>(entity);
  return material ? std::optional(*material) : std::nullopt;
}

}  // namespace

// Wood (2) against Concrete (4) gives Concrete in either order. On equal rank `a` wins, a lone
// material is taken as it is, and two bodies without one sound like metal.
SurfaceMaterial collision_material(std::optional<SurfaceMaterial> a,
                                   std::optional<SurfaceMaterial> b) {
  if (a && b) return priority(*a) < priority(*b) ? *b : *a;
  if (a) return *a;
  if (b) return *b;
  return SurfaceMaterial::Metal;
}

// Seven materials share five sound sets, so Tile and Water both use Glass, and Grass uses
// Cardboard. A new material needs an entry here and in `priority`.
SoundSet sound_set_of(SurfaceMaterial material) {
  switch (material) {
    case SurfaceMaterial::Concrete:
      return SoundSet::Concrete;
    case SurfaceMaterial::Metal:
      return SoundSet::Metal;
    case SurfaceMaterial::Wood:
      return SoundSet::Wood;
    case SurfaceMaterial::Tile:
      return SoundSet::Glass;
    case SurfaceMaterial::Grass:
      return SoundSet::Cardboard;
    case SurfaceMaterial::Water:
      return SoundSet::Glass;
    case SurfaceMaterial::Chainlink:
      return SoundSet::Metal;
  }
  return SoundSet::Metal;
}

std::optional<engine::audio::SampleHandle> pick_collision_sample(
    const CollisionSounds& sounds, SoundSet set, std::uint64_t counter,
    const std::function<bool(const engine::audio::SampleHandle&)>& loaded) {
  // Every third counter value is soft, and `start` moves on once per three. Counter 7 asks for
  // hard from position 2, counter 9 for soft from position 3.
  const bool soft = counter % 3 == 0;
  const std::uint64_t start = counter / 3;
  const SoundList& lists = sounds.of(set);
  if (auto sample = first_loaded(soft ? lists.soft : lists.hard, start, loaded)) return sample;
  // While samples are still loading, the other hardness of the same material is preferred to a
  // different material.
  if (auto sample = first_loaded(soft ? lists.hard : lists.soft, start, loaded)) return sample;
  const SoundList& metal = sounds.of(SoundSet::Metal);
  // Last resort is Metal in the hardness first wanted; if nothing there is loaded either, the
  // result is empty.
  return first_loaded(soft ? metal.soft : metal.hard, start, loaded);
}

float collision_volume(std::uint64_t counter) {
  // Counter 15 gives 105 % 100 = 5 and a volume of 0.31. The spread runs from 0 to 99, so volumes
  // stay between 0.3 and 0.498, and neighbouring counters differ clearly.
  const std::uint64_t spread = (counter * 7) % 100;  // wraps like the counter itself
  return 0.3f + 0.2f * static_cast<float>(spread) / 100.0f;
}

// Built from the same table and `sample_path` as the loading code, so this list cannot drift from
// what `setup_collision_sounds` requests.
std::vector<std::string> collision_sound_paths() {
  std::vector<std::string> paths;
  for (const SetFiles& set : sound_files()) {
    for (const std::vector<Files>* list : {&set.hard, &set.soft})
      for (const Files& files : *list)
        for (int n = 1; n <= files.count; ++n) paths.push_back(sample_path(files, n));
  }
  return paths;
}

void setup_collision_sounds(engine::World& world) {
  engine::log::info(kLog, "Collision sounds system wird aufgebaut");
  engine::log::info(kLog, "Collision sounds werden geladen...");
  const auto& server = world.resource<engine::assets::AssetServer>();
  CollisionSounds sounds;
  // Sets are appended in table order, which is what ties a `SoundSet` value to its lists;
  // reordering the table alone would give materials the wrong sounds.
  for (const SetFiles& files : sound_files()) {
    SoundList list;
    list.hard = load_list(server, files.hard);
    list.soft = load_list(server, files.soft);
    sounds.sets.push_back(std::move(list));
  }
  engine::log::info(kLog, "Collision sounds fertig: metal, wood, concrete, glass, cardboard");
  world.insert_resource(std::move(sounds));
  world.insert_resource(CollisionSoundCooldowns{});
  world.insert_resource(CollisionSoundFrameCounter{});
  // Takes the threshold from the settings right away, so it is valid before
  // `update_collision_system_state` first runs.
  CollisionSystemState state;
  state.fps_threshold = world.resource<GameSettings>().collision_fps_threshold;
  world.insert_resource(std::move(state));
}

// Runs over the collisions started since it last read them. A missing `CollisionSystemState`
// counts as enabled here, whereas `CollisionSounds`, the cooldowns and the counter must all exist
// for anything to play.
void play_collision_sounds(engine::World& world) {
  const auto* system_state = world.get_resource<CollisionSystemState>();
  if (world.resource<GameSettings>().audio_volume <= 0.0f ||
      (system_state && !system_state->enabled)) {
    // Events of a silent moment are never played later.
    for (const auto& started : world.read_messages<engine::physics::CollisionStarted>()) {
      (void)started;
    }
    return;
  }
  const auto* sounds = world.get_resource<CollisionSounds>();
  auto cooldowns = world.get_resource_mut<CollisionSoundCooldowns>();
  auto counter = world.get_resource_mut<CollisionSoundFrameCounter>();
  if (!sounds || !cooldowns || !counter) return;

  // Counts runs that get this far, not collisions, and starts at 1. All events of one run share
  // the value, and with it the hardness and the volume.
  const std::uint64_t c = ++counter->value;
  const engine::Duration now = world.resource<engine::Time>().elapsed;
  // Keeps the map from growing with pairs that no longer meet. A dropped pair counts as never
  // heard, so `pair_cooldown` must not exceed these five seconds.
  if (c % 300 == 0) {
    std::erase_if(cooldowns->pair_last_sound, [&](const auto& entry) {
      return since(now, entry.second) >= std::chrono::seconds(5);
    });
  }
  std::optional<engine::Entity> local_player;
  if (auto found =
          world.query<engine::Entity, engine::With<quarvel::protocol::LocalPlayer>>().single()) {
    local_player = std::get<0>(*found);
  }
  const auto* samples = world.get_resource<engine::assets::Assets<engine::audio::AudioSample>>();
  auto loaded = [samples](const engine::audio::SampleHandle& sample) {
    // Without the sample storage nothing counts as loaded, so no sample is picked and nothing is
    // spawned.
    return samples && samples->contains(sample);
  };

  // Kept between runs: collisions start in most frames of a busy game.
  auto& events = world.local<std::vector<engine::physics::CollisionStarted>>();
  events.clear();
  for (const auto& started : world.read_messages<engine::physics::CollisionStarted>()) {
    events.push_back(started);
  }
  for (const auto& [a, b] : events) {
    // The local player's own contacts make no sound here and leave the cooldowns untouched.
    if (local_player && (a == *local_player || b == *local_player)) continue;
    // `now` is fixed for the whole run, so once a sound has been spawned the time since it is
    // zero, and a positive `global_interval` rejects the remaining events: at most one sound per
    // run.
    if (since(now, cooldowns.read().last_global_sound) < cooldowns.read().global_interval) continue;
    const PairKey key = pair_key(a, b);
    auto last = cooldowns.read().pair_last_sound.find(key);
    if (last != cooldowns.read().pair_last_sound.end() &&
        since(now, last->second) < cooldowns.read().pair_cooldown) {
      continue;
    }
    const SurfaceMaterial material =
        collision_material(material_of(world, a), material_of(world, b));
    auto sample = pick_collision_sample(*sounds, sound_set_of(material), c, loaded);
    if (!sample) {
      engine::log::debug(kLog, "No collision sounds loaded yet for {}", material);
      // Leaves before the cooldowns are written, so the same pair can be heard as soon as its
      // samples have loaded.
      continue;
    }
    const float volume = collision_volume(c);
    auto position = midpoint(world, a, b);
    if (!position) {
      engine::log::debug(kLog, "Skipping collision sound: couldn't determine position");
      continue;
    }
    engine::log::info(
        kLog, "collision sound spawned: vol={}, pos={}, connecting to AudioBus::Collision", volume,
        quarvel::protocol::debug_text({position->x, position->y, position->z}));
    // The emitter's own volume of 0.3 to 0.498 comes on top of the bus volume, which is scaled by
    // `kCollisionBusScale`. The bus is addressed by its label, so no entity id has to be kept.
    world.commands().spawn(
        engine::audio::SamplePlayer{*sample}, game_volume(volume), engine::audio::SpatialPanner{},
        engine::Transform::from_translation(*position), CollisionSoundEmitter{},
        engine::audio::AudioConnections{{engine::audio::NodeLabel::of(AudioBus::Collision)}});
    // Both times are set together: the first holds back this pair, the second every other
    // collision.
    cooldowns->pair_last_sound[key] = now;
    cooldowns->last_global_sound = now;
  }
}

}  // namespace client::audio
