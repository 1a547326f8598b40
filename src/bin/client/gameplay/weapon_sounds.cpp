/*
 * Loads the sounds of the selector and the tool gun from fixed cache paths, and plays one by
 * spawning a player entity for it.
 */
#include "src/bin/client/gameplay/weapon_sounds.hpp"

#include "src/bin/client/audio/buses.hpp"

namespace client::gameplay::weapons {

WeaponSounds load_weapon_sounds(const engine::assets::AssetServer& server) {
  // Filled by position, so the order has to follow the struct's fields: switch first, then
  // confirm.
  return {server.load<engine::audio::AudioSample>("cache://sound/buttons/button15.ogg"),
          server.load<engine::audio::AudioSample>("cache://sound/buttons/button17.ogg")};
}

ToolgunSounds load_toolgun_sounds(const engine::assets::AssetServer& server) {
  // Also by position: moveselect, select, denyselect.
  return {server.load<engine::audio::AudioSample>("cache://sound/common/wpn_moveselect.ogg"),
          server.load<engine::audio::AudioSample>("cache://sound/common/wpn_select.ogg"),
          server.load<engine::audio::AudioSample>("cache://sound/common/wpn_denyselect.ogg")};
}

void play_weapon_sound(engine::Commands& commands, const engine::audio::SampleHandle& sample,
                       float volume) {
  commands.spawn(engine::audio::SamplePlayer{sample}, audio::game_volume(volume));
}

}  // namespace client::gameplay::weapons
