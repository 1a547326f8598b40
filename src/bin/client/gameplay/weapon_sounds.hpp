#pragma once
// The weapon selector's and the tool gun's sounds, loaded from the asset cache when a game is
// entered; absent before that, when every weapon stays silent.

#include "engine/assets/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/ecs/world.hpp"

namespace client::gameplay::weapons {

struct WeaponSounds {
  engine::audio::SampleHandle switch_sound;
  engine::audio::SampleHandle confirm_sound;
};

struct ToolgunSounds {
  engine::audio::SampleHandle moveselect_sound;
  engine::audio::SampleHandle select_sound;
  engine::audio::SampleHandle denyselect_sound;
};

WeaponSounds load_weapon_sounds(const engine::assets::AssetServer& server);
ToolgunSounds load_toolgun_sounds(const engine::assets::AssetServer& server);

// Plays `sample` once, without a position, at linear `volume`.
void play_weapon_sound(engine::Commands& commands, const engine::audio::SampleHandle& sample,
                       float volume);

}  // namespace client::gameplay::weapons
