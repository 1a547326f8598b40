#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/main_menu/connect_panel.hpp"
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "tests/support/client_driver/client_driver.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/sound_levels.hpp"

namespace client {
namespace {

using engine::audio::AudioSample;
using engine::audio::SamplePlayer;
using engine::audio::VolumeNode;
using ui::main_menu::MainMenuMusic;
using ui::main_menu::MainMenuMusicPending;

// Every sound started, as the frame that started it saw it.
struct StartedSounds {
  struct Sound {
    engine::assets::AssetId<AudioSample> sample;
    float volume;
    bool loops;
  };
  std::vector<Sound> sounds;

  size_t count(const engine::audio::SampleHandle& sample, float volume) const {
    return std::count_if(sounds.begin(), sounds.end(), [&](const Sound& sound) {
      return sound.sample == sample.id() && sound.volume == volume;
    });
  }
};

void record_started_sounds(engine::World& world) {
  for (auto [player, volume] :
       world.query<const SamplePlayer, const VolumeNode, engine::Added<SamplePlayer>>()) {
    world.resource_mut<StartedSounds>()->sounds.push_back(
        {player.sample.id(), volume.volume.linear_gain(),
         player.mode == engine::audio::PlaybackMode::Loop});
  }
}

// The headless client in its menu, with the startup pack's sounds in the cache and the download
// held by the test.
struct Menu {
  Menu() {
    const auto cache = quarvel::app_dirs::asset_cache_root();
    test::write_tone_ogg(cache / "sound/quarvel/rovedozare_audio.ogg", 1.0, 440.0, 0.8);
    for (const char* name : {"ui_click", "ui_hover", "ui_return"}) {
      test::write_tone_ogg(cache / "sound/ui" / (std::string(name) + ".ogg"));
    }
    driver.app().init_resource<StartedSounds>();
    driver.app().insert_resource(engine::audio::AudioCapture{});
    driver.app().add_systems(engine::PostUpdate, engine::system<record_started_sounds>());
    driver.frame();
  }
  const StartedSounds& started() { return driver.world().resource<StartedSounds>(); }
  // Each visit to the menu follows a download record of its own (whose worker asks the local
  // host, which has no pack: it ends soon anyway).
  void finish_visit_download() {
    auto record = driver.world().resource<systems::StartupAssetState>().shared_status;
    std::lock_guard lock(record->mutex);
    record->value.finished = true;
  }
  size_t music_entities() { return driver.app().entities_with<MainMenuMusic>().size(); }

  engine::log::Capture log;
  test::ClientDriver driver{{.first_frame = false}};
};

TEST(MainMenuMusic, StartsOncePerVisitAfterTheDownloadAndPlaysQuietly) {
  Menu menu;
  menu.driver.frames(5);
  EXPECT_EQ(menu.music_entities(), 0u);
  EXPECT_TRUE(menu.driver.world().resource<MainMenuMusicPending>().pending);

  menu.driver.finish_download();
  menu.driver.frame();
  EXPECT_EQ(menu.log.count("Spawning main menu music"), 1u);
  ASSERT_EQ(menu.music_entities(), 1u);
  engine::Entity music = menu.driver.single<MainMenuMusic>();
  EXPECT_EQ(menu.driver.world().get<SamplePlayer>(music)->mode, engine::audio::PlaybackMode::Loop);
  EXPECT_FLOAT_EQ(menu.driver.world().get<VolumeNode>(music)->volume.linear_gain(), 0.025f);
  EXPECT_FALSE(menu.driver.world().resource<MainMenuMusicPending>().pending);

  // It loads off the frame, then sounds at 0.025 of the track's level.
  std::vector<float> heard;
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       test::peak(heard) == 0.0f && std::chrono::steady_clock::now() < give_up;) {
    menu.driver.world().resource_mut<engine::audio::AudioCapture>()->samples.clear();
    menu.driver.frame();
    heard = menu.driver.world().resource<engine::audio::AudioCapture>().samples;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  menu.driver.frames(10);
  heard = menu.driver.world().resource<engine::audio::AudioCapture>().samples;
  const size_t frames = heard.size() / 2;
  EXPECT_NEAR(test::channel_rms(heard, 0, frames / 2, frames), 0.025 * 0.8 / std::sqrt(2.0), 0.001);
  EXPECT_EQ(menu.music_entities(), 1u);
  EXPECT_EQ(menu.log.count("Spawning main menu music"), 1u);

  // Leaving the menu takes it along; the next visit starts it again.
  menu.driver.go_to(AppState::Connecting);
  EXPECT_EQ(menu.music_entities(), 0u);
  EXPECT_FALSE(menu.driver.world().contains_resource<MainMenuMusicPending>());
  menu.driver.go_to(AppState::MainMenu);
  menu.finish_visit_download();
  menu.driver.frame();
  EXPECT_EQ(menu.music_entities(), 1u);
  EXPECT_EQ(menu.log.count("Spawning main menu music"), 2u);
}

TEST(MainMenuMusic, AMissingTrackIsTriedOncePerVisitAndLeavesNoSilentPlayer) {
  Menu menu;
  std::filesystem::remove(quarvel::app_dirs::asset_cache_root() /
                          "sound/quarvel/rovedozare_audio.ogg");
  menu.driver.finish_download();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    menu.driver.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (menu.music_entities() > 0 && std::chrono::steady_clock::now() < give_up);
  EXPECT_EQ(menu.music_entities(), 0u);
  menu.driver.frames(5);
  EXPECT_EQ(menu.log.count("Spawning main menu music"), 1u);
}

TEST(UiSounds, AreSetUpOnceTheDownloadHasEndedAndPlayOnHoverAndPress) {
  Menu menu;
  menu.driver.finish_start_up_sequence();
  engine::Entity connect = menu.driver.single<ui::main_menu::ConnectButton>();
  engine::Entity settings = menu.driver.single<ui::main_menu::MainMenuSettingsButton>();
  menu.driver.hover(connect);
  EXPECT_TRUE(menu.started().sounds.empty());  // silent until the download has ended
  EXPECT_FALSE(menu.driver.world().contains_resource<audio::UiSounds>());

  menu.driver.finish_download();
  menu.driver.frame();  // the button under the pointer is new to the sounds: one hover sound
  EXPECT_TRUE(menu.log.contains("Setting up UI sounds system (startup assets abgeschlossen)"));
  EXPECT_TRUE(menu.log.contains("Loading UI sound assets..."));
  const audio::UiSounds sounds = menu.driver.world().resource<audio::UiSounds>();

  menu.driver.hover(connect);   // staying: none
  menu.driver.hover(settings);  // onto another: one
  menu.driver.hover(connect);   // back again: one
  EXPECT_EQ(menu.started().count(sounds.hover_sound, 0.3f), 3u);

  // A press clicks once however long it is held; hovered again after the release, it hovers.
  menu.driver.click(settings);
  EXPECT_EQ(menu.started().count(sounds.click_sound, 0.35f), 1u);
  EXPECT_EQ(menu.started().count(sounds.hover_sound, 0.3f), 4u);
  // The settings panel's Back button returns.
  menu.driver.frames(2);
  menu.driver.scroll_into_view(menu.driver.single<ui::main_menu::MainMenuBackButton>());
  menu.driver.click(menu.driver.single<ui::main_menu::MainMenuBackButton>());
  EXPECT_EQ(menu.started().count(sounds.return_sound, 0.3f), 1u);
  EXPECT_EQ(menu.started().count(sounds.click_sound, 0.35f), 1u);
  EXPECT_EQ(menu.log.count("Loading UI sound assets..."), 1u);
}

// UI sounds go to no bus: the game's volume, here 0, does not reach them. The hover sound is
// heard at its own 0.3 of the tone's 0.5.
TEST(UiSounds, StayAtTheirLevelWithTheAudioVolumeAtZero) {
  Menu menu;
  menu.driver.world().resource_mut<GameSettings>()->audio_volume = 0.0f;
  // Without the menu music, only UI sounds are heard.
  std::filesystem::remove(quarvel::app_dirs::asset_cache_root() /
                          "sound/quarvel/rovedozare_audio.ogg");
  menu.driver.finish_start_up_sequence();
  menu.driver.finish_download();
  menu.driver.frames(30);
  menu.driver.world().resource_mut<engine::audio::AudioCapture>()->samples.clear();
  menu.driver.hover(menu.driver.single<ui::main_menu::ConnectButton>());
  // It loads off the frame; once it sounds, the frames that follow hold the whole tone.
  std::vector<float> heard;
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       test::peak(heard) == 0.0f && std::chrono::steady_clock::now() < give_up;) {
    menu.driver.frame();
    heard = menu.driver.world().resource<engine::audio::AudioCapture>().samples;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  menu.driver.frames(15);
  heard = menu.driver.world().resource<engine::audio::AudioCapture>().samples;
  EXPECT_EQ(menu.started().count(menu.driver.world().resource<audio::UiSounds>().hover_sound, 0.3f),
            1u);
  EXPECT_NEAR(test::peak(heard), 0.3f * 0.5f, 0.01f);
}

}  // namespace
}  // namespace client
