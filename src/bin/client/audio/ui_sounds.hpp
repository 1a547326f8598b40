#pragma once
// Button sounds: a click when a button with `UiClickSound` is pressed, the return sound for one
// with `UiReturnSound`, and a hover sound when the pointer comes onto one with `UiHoverSound`.
// The samples come from the asset cache, so they are asked for only once the startup download
// has finished. They play on the main output, not on the game's buses: the volume setting does
// not touch them.

#include <string>
#include <vector>

#include "engine/audio/components.hpp"
#include "engine/ecs/entity.hpp"

namespace engine {
class World;
}

namespace client::audio {

// The click, hover and return samples' asset paths, in that order.
std::vector<std::string> ui_sound_paths();

struct UiSounds {
  engine::audio::SampleHandle click_sound;
  engine::audio::SampleHandle hover_sound;
  engine::audio::SampleHandle return_sound;
};

struct UiSoundState {
  std::vector<engine::Entity> hovered_entities;  // hovered in the previous frame
};

struct UiSoundsInitialized {};

// Every frame in the main menu, until it has set the sounds up once.
void setup_ui_sounds_deferred(engine::World& world);

void play_ui_click_sounds(engine::World& world);
void play_ui_return_sounds(engine::World& world);
void play_ui_hover_sounds(engine::World& world);

}  // namespace client::audio
