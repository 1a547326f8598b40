// The dispatcher's arms for server sounds and particle effects. The audio and particle systems
// that play them are not part of the client yet: each arm decodes its message and logs it at
// debug level.

#include "engine/log/log.hpp"
#include "src/bin/client/net/dispatch_arms.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::net::arms {

using quarvel::protocol::list_text;

void arm(DispatchContext&, M::ScriptPlaySound& sound) {
  engine::log::debug(kLog, "Script sound '{}' at {} (volume: {}) not played", sound.sound,
                     list_text(sound.position), sound.volume);
}

void arm(DispatchContext&, M::ScriptPlaySoundAttached& sound) {
  engine::log::debug(kLog, "Attached script sound '{}' on object {} not played", sound.sound,
                     sound.object_id);
}

void arm(DispatchContext&, M::ScriptSpawnEffect& effect) {
  engine::log::debug(kLog, "Particle effect '{}' at {} not shown", effect.effect_type,
                     list_text(effect.position));
}

void arm(DispatchContext&, M::RunningEffects& effects) {
  engine::log::debug(kLog, "{} running effects from server not played", effects.effects.size());
}

void arm(DispatchContext&, M::StopSound& stop) {
  engine::log::debug(kLog, "Stop of effect {} ignored: no sound is playing", stop.id);
}

void arm(DispatchContext&, M::StartSound& sound) {
  engine::log::debug(kLog, "Sound '{}' at {} (effect_id: {}) not played", sound.sound,
                     list_text(sound.position), sound.id);
}

void arm(DispatchContext&, M::StartSoundAttached& sound) {
  engine::log::debug(kLog, "Attached sound '{}' on object {} (effect_id: {}) not played",
                     sound.sound, sound.object_id, sound.id);
}

}  // namespace client::net::arms
