// The dispatcher's arms for server sounds and particle effects. A sound's name, volume and
// position come from the server: a name that would leave the cache's sound folder, a volume
// that is not a number or a position far outside any world plays nothing (with a warning);
// a volume beyond the loudest allowed is turned down to it. An effect far outside any world or
// with a scale that is not a number is not spawned, nor one beyond the 64 already playing.

#include <cmath>

#include <glm/vec3.hpp>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "src/bin/client/audio/sound_helpers.hpp"
#include "src/bin/client/net/dispatch_arms.hpp"
#include "src/bin/client/net/server_sounds.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net::arms {

namespace {

namespace protocol = quarvel::protocol;
using protocol::list_text;

const char* kind(bool looping) {
  return looping ? "looping" : "timed";
}

glm::vec3 vec(const protocol::Vec3& v) {
  return {v.x, v.y, v.z};
}

// What is left of a sound request once it has passed its checks. The volume is the one
// server_volume returned, so callers must use it and not the message's own.
struct Playable {
  engine::audio::SampleHandle sample;
  float volume;
};

// The sample and volume to play, or nothing (warned about) when the message may not be played.
std::optional<Playable> playable(DispatchContext& context, std::string_view sound, float volume,
                                 const protocol::Vec3* position = nullptr) {
  // Loading comes last, so a refused request never reaches the asset server. Room is checked
  // first, which spares the other checks when too many sounds are already playing.
  if (!room_for(context.state, Counted::PlayingSounds, context.playing_server_sounds,
                kMaxServerSounds))
    return std::nullopt;
  auto path = server_sound_path(sound);
  if (!path) {
    engine::log::limited::warn(kLog, "Sound '{}' refused: not a plain name below the sound folder",
                               engine::log::excerpt(sound));
    return std::nullopt;
  }
  // An ask for volume 10 comes back as 4, the loudest allowed, and still plays; only a value that
  // is no number ends the request.
  auto checked = server_volume(volume);
  if (!checked) {
    engine::log::limited::warn(kLog, "Sound '{}' refused: its volume is not a number",
                               engine::log::excerpt(sound));
    return std::nullopt;
  }
  // Callers pass no position when the sound follows an object or is played without a place in the
  // world, and then there is nothing to check.
  if (position && !usable_position(*position)) {
    engine::log::limited::warn(kLog, "Sound '{}' refused: position {} lies outside any world",
                               engine::log::excerpt(sound), list_text(*position));
    return std::nullopt;
  }
  // Without an asset server there is nothing to load from, so the sound is dropped without a
  // warning.
  if (!context.asset_server) return std::nullopt;
  return Playable{context.asset_server->load<engine::audio::AudioSample>(*path), *checked};
}

// Marks a sound the server started, so leaving the game silences it.
engine::Entity server_sound(DispatchContext& context, engine::Entity sound) {
  context.commands.entity(sound).insert(ServerSound{});
  // The count is raised here rather than when the queued entity appears, so the next sound of the
  // same message is checked against it. With 1,023 playing, a RunningEffects message with two
  // sounds gets one started and the other refused.
  ++context.playing_server_sounds;
  return sound;
}

// Records a tracked sound under its effect id. A sound the id named before is stopped first:
// nothing could stop it afterwards.
void track(DispatchContext& context, protocol::RunningEffectId id, engine::Entity sound) {
  // Without a tracker the sound still plays, but no effect id leads to it.
  if (!context.sounds) return;
  // try_emplace leaves an existing entry untouched, so entry->second still names the older sound
  // when nothing was added.
  auto [entry, added] = context.sounds->sounds.try_emplace(id, sound);
  if (added) return;
  // The old entity is copied into the command because the entry is overwritten right below, before
  // the command runs. It may have ended by itself in the meantime, hence the check that it is
  // still alive.
  context.commands.push([old = entry->second](engine::World& world) {
    if (world.is_alive(old)) world.despawn_recursive(old);
  });
  entry->second = sound;
}

std::optional<engine::Entity> object_entity(DispatchContext& context,
                                            protocol::WorldObjectId object) {
  // Uses the same map that the spawn and removal arms rely on, so an object that was refused or
  // has been removed yields nothing, and callers drop the sound.
  auto found = context.state.world_objects.find(object);
  if (found == context.state.world_objects.end()) return std::nullopt;
  return found->second;
}

// Whether the tracker has room for `id`: one it holds already is replaced.
bool room_to_track(DispatchContext& context, protocol::RunningEffectId id) {
  // Replacing an entry does not grow the map: with 1,024 sounds tracked, a held id still passes
  // while a new one goes on to the room check.
  if (!context.sounds || context.sounds->sounds.contains(id)) return true;
  return room_for(context.state, Counted::TrackedSounds, context.sounds->sounds.size(),
                  kMaxTrackedSounds);
}

void start_at(DispatchContext& context, protocol::RunningEffectId id, std::string_view sound,
              const protocol::Vec3& position, float volume, bool looping) {
  // Asked before the sound is started: a looping sound begun without a place in the tracker could
  // not be stopped by its id later.
  if (!room_to_track(context, id)) return;
  auto play = playable(context, sound, volume, &position);
  if (!play) return;
  // The calls nest from the inside out: the sound entity is created, then marked and counted, and
  // only then recorded, since the record needs the entity.
  track(context, id,
        server_sound(context, audio::play_spatial_sound_at(context.commands, play->sample,
                                                           vec(position), looping, play->volume)));
}

void start_attached(DispatchContext& context, protocol::RunningEffectId id, std::string_view sound,
                    engine::Entity object, float volume, bool looping) {
  // Follows the same order as start_at. No position is passed on, because the sound is placed by
  // its object, which the caller must already have looked up.
  if (!room_to_track(context, id)) return;
  auto play = playable(context, sound, volume);
  if (!play) return;
  track(context, id,
        server_sound(context, audio::play_spatial_sound_attached(context.commands, play->sample,
                                                                 object, looping, play->volume)));
}

}  // namespace

void arm(DispatchContext& context, M::ScriptPlaySound& sound) {
  // Meant for one player only: the others ignore it entirely.
  if (sound.player_id && sound.player_id != context.state.local_player_id) return;
  engine::log::limited::info(kLog, "Playing script sound '{}' at {} (volume: {})",
                             engine::log::excerpt(sound.sound), list_text(sound.position),
                             sound.volume);
  // A sound addressed to this player is played as a one-shot with no place in the world, so its
  // position appears in the log but is not checked.
  if (sound.player_id) {
    auto play = playable(context, sound.sound, sound.volume);
    if (!play) return;
    server_sound(context, audio::play_one_shot_sound(context.commands, play->sample, play->volume));
    return;
  }
  // Neither branch of this arm records the sound in the tracker, as the message carries no effect
  // id. It is played with looping off, for nothing could stop a loop by id.
  auto play = playable(context, sound.sound, sound.volume, &sound.position);
  if (!play) return;
  server_sound(context, audio::play_spatial_sound_at(context.commands, play->sample,
                                                     vec(sound.position), false, play->volume));
}

void arm(DispatchContext& context, M::ScriptPlaySoundAttached& sound) {
  engine::log::limited::info(
      kLog, "Playing attached sound '{}' on object {} (volume: {}, range: {})",
      engine::log::excerpt(sound.sound), sound.object_id, sound.volume, sound.range);
  // The object is looked up before the sound is checked, so a message for an unknown object gets
  // this warning alone.
  auto object = object_entity(context, sound.object_id);
  if (!object) {
    engine::log::limited::warn(kLog, "Received ScriptPlaySoundAttached for unknown object {}",
                               sound.object_id);
    return;
  }
  auto play = playable(context, sound.sound, sound.volume);
  if (!play) return;
  server_sound(context, audio::play_spatial_sound_attached(context.commands, play->sample, *object,
                                                           false, play->volume));
}

void arm(DispatchContext& context, M::ScriptSpawnEffect& effect) {
  if (!context.particle_effects) return;
  if (!usable_position(effect.position)) {
    engine::log::limited::warn(
        kLog, "Particle effect '{}' refused: position {} lies outside any world",
        engine::log::excerpt(effect.effect_type), list_text(effect.position));
    return;
  }
  // Rejects infinities as well as NaN, either of which would spoil the arithmetic of the
  // particles' sizes.
  if (!std::isfinite(effect.scale)) {
    engine::log::limited::warn(kLog, "Particle effect '{}' refused: its scale is not a number",
                               engine::log::excerpt(effect.effect_type));
    return;
  }
  // The limit and the count apply only to effect types that were built. With 63 playing, a known
  // effect is accepted and makes 64; the next known one is refused. An unknown type is not counted
  // and goes on to the spawn call, so it cannot use up the room of real effects.
  const bool known = context.particle_effects->effects.contains(effect.effect_type);
  if (known && context.live_particle_effects >= kMaxLiveParticleEffects) {
    engine::log::limited::warn(kLog, "Particle effect '{}' refused: {} effects are playing already",
                               engine::log::excerpt(effect.effect_type),
                               context.live_particle_effects);
    return;
  }
  if (known) ++context.live_particle_effects;
  rendering::spawn_particle_effect(context.commands, *context.particle_effects, effect.effect_type,
                                   vec(effect.position), effect.scale, context.elapsed_seconds);
}

void arm(DispatchContext& context, M::StartSound& sound) {
  engine::log::limited::info(kLog, "Starting {} sound '{}' at {} (effect_id: {})",
                             kind(sound.looping), engine::log::excerpt(sound.sound),
                             list_text(sound.position), sound.id);
  start_at(context, sound.id, sound.sound, sound.position, sound.volume, sound.looping);
}

void arm(DispatchContext& context, M::StartSoundAttached& sound) {
  engine::log::limited::info(kLog, "Starting {} attached sound '{}' on object {} (effect_id: {})",
                             kind(sound.looping), engine::log::excerpt(sound.sound),
                             sound.object_id, sound.id);
  auto object = object_entity(context, sound.object_id);
  if (!object) {
    engine::log::limited::warn(kLog, "Received StartSoundAttached for unknown object {}",
                               sound.object_id);
    return;
  }
  start_attached(context, sound.id, sound.sound, *object, sound.volume, sound.looping);
}

void arm(DispatchContext& context, M::RunningEffects& running) {
  engine::log::limited::info(
      kLog, "Received {} running effects from server (server_time: {}, local_time: {})",
      running.effects.size(), running.server_time_ms, epoch_milliseconds());
  for (protocol::RunningEffect& effect : running.effects) {
    std::visit(
        [&](auto& sound) {
          // Only for the log: every sound starts from its beginning.
          const float elapsed = static_cast<float>(protocol::join_offset_ms(running.server_time_ms,
                                                                            sound.started_at_ms)) /
                                1000.0f;
          // The choice is made at compile time for each alternative, so each branch may use
          // members that only its own type has: a position here, an object id in the other.
          if constexpr (std::is_same_v<std::decay_t<decltype(sound)>,
                                       protocol::RunningEffect::Sound>) {
            engine::log::limited::info(kLog,
                                       "Starting {} sound '{}' at {} (effect_id: {}, elapsed: {}s)",
                                       kind(sound.looping), engine::log::excerpt(sound.sound),
                                       list_text(sound.position), sound.id, elapsed);
            start_at(context, sound.id, sound.sound, sound.position, sound.volume, sound.looping);
          } else {
            engine::log::limited::info(
                kLog,
                "Starting {} attached sound '{}' on object {} (effect_id: {}, "
                "elapsed: {}s)",
                kind(sound.looping), engine::log::excerpt(sound.sound), sound.object_id, sound.id,
                elapsed);
            auto object = object_entity(context, sound.object_id);
            if (!object) {
              engine::log::limited::warn(kLog, "Received RunningEffect for unknown object {}",
                                         sound.object_id);
              // This leaves the lambda for one effect only; the loop goes on with the rest of the
              // list.
              return;
            }
            start_attached(context, sound.id, sound.sound, *object, sound.volume, sound.looping);
          }
        },
        effect.value);
  }
}

void arm(DispatchContext& context, M::StopSound& stop) {
  engine::log::limited::info(kLog, "Queuing effect {} for stop", stop.id);
  // The id is only noted for whoever takes the stops; the tracker's entry is left as it is. When
  // the context has nowhere to keep stops, the request is dropped.
  if (context.effect_stops) context.effect_stops->ids.insert(stop.id);
}

}  // namespace client::net::arms
