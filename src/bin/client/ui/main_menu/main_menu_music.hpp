#pragma once
// The main menu's music: one quiet looping track from the asset cache, started once per visit
// after the startup download has finished, and gone with the menu.

#include <string_view>

namespace engine {
class World;
}

namespace client::ui::main_menu {

// The track's asset path.
inline constexpr std::string_view kMainMenuTrack = "cache://sound/quarvel/rovedozare_audio.ogg";

// Inserted as pending on every entry into the menu; the one attempt of a visit clears it.
struct MainMenuMusicPending {
  bool pending = true;
};

// On the entity that plays the music.
struct MainMenuMusic {};

void spawn_main_menu_music(engine::World& world);

}  // namespace client::ui::main_menu
